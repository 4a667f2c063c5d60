#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "erp_sidecar/boot_sequence.hpp"
#include "erp_sidecar/run_event.hpp"
#include "lib/boot_host.hpp"
#include "lib/erp_state.hpp"
#include "lib/invoke_handler.hpp"
#include "lib/plugins.hpp"
#include "shell/gtk/runtime/drawing_path.hpp"
#include "shell/gtk/runtime/runtime.hpp"
#include "shell/plugins/core_plugins.hpp"

namespace calvex::lib {

namespace {

// Leaving the instance's page when it stopped answering is disconnecting: the
// page, loaded again, and every later start open the connect view. These are
// the keys "Trennen" removes.
constexpr const char* forget_instance =
    "for (const key of ['instanceUrl', 'desktopToken', 'desktopUserEmail']) localStorage.removeItem(key);";

[[noreturn]] void end_process(int exit_code) {
  // Detached threads (the boot thread) may still run: end without running
  // static destructors under them.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

}  // namespace

std::expected<void, std::string> setup_hook(shell::App& app) {
  erp_sidecar::start_erp_boot(std::make_unique<AppBootHost>(app.handle()));
  return {};
}

void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event) {
  AppBootHost host(app);
  erp_sidecar::on_run_event(host, event.kind == shell::RunEvent::Kind::exit
                                      ? erp_sidecar::RunEvent::exit
                                      : erp_sidecar::RunEvent::other);
}

shell::Builder host_builder() {
  shell::Builder builder = shell::default_builder();
  register_plugins(builder);
  builder.manage(std::make_shared<erp_sidecar::ErpSidecar>());
  builder.invoke_handler(invoke_handler);
  builder.setup(setup_hook);
  return builder;
}

void run(const RunOptions& options) {
  // Before any thread: the web processes inherit the environment.
  shell::gtk::choose_drawing_path();
  // The context is built while the application is put together and GTK
  // starts; the join follows.
  auto building = ContextThread::start(shell::embedded_web_assets(), options.build_context);
  if (!building) {
    shell::exit_fatally("unable to create thread with 8MiB stack: " + building.error().message);
  }

  shell::Builder builder = host_builder();
  shell::gtk::start_toolkit();
  auto context = building->join();
  if (!context) {
    const auto& cause = context.error().message;
    shell::exit_fatally(cause.empty() ? std::string(context_failure_line)
                                      : std::string(context_failure_line) + ": " + cause);
  }

  auto app = std::move(builder).build(
      std::move(*context),
      shell::gtk::runtime_factory({options.automation, options.extra_schemes, forget_instance}));
  if (!app) shell::exit_fatally("error while running the application: " + app.error());

  end_process(std::move(*app).run(on_run_event));
}

}  // namespace calvex::lib
