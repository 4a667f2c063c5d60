#include <exception>

#include "erp_sidecar/boot_status_command.hpp"
#include "erp_sidecar/local_mode.hpp"
#include "lib/command_table.hpp"
#include "lib/erp_state.hpp"
#include "lib/reply.hpp"
#include "setup_installer/package_version.hpp"
#include "shell/core/fatal.hpp"
#include "shell/core/handle.hpp"
#include "shell/core/runtime.hpp"
#include "shell/plugins/window/plugin.hpp"

namespace calvex::lib {

namespace {

// No page arguments; the managed ErpSidecar is looked up by type. In local-ERP
// mode the body probes the local port, which can take up to the probe's time limit:
// it runs on the blocking-task pool so that the window never waits for it. A fatal
// error there ends the program as it would on the main thread.
void get_erp_boot_status(shell::Invocation call) {
  auto sidecar = call.app().state<erp_sidecar::ErpSidecar>();
  if (!sidecar) {
    call.reply.reject_text(shell::missing_state_text(
        shell::StateTypeName<erp_sidecar::ErpSidecar>::get(), "state", call.command));
    return;
  }
  if (!erp_sidecar::local_erp_enabled()) {
    respond_erp_boot_status(std::move(call.reply), erp_sidecar::erp_boot_status(*sidecar));
    return;
  }
  const shell::AppHandle app = call.app();
  app.spawn_blocking([reply = std::move(call.reply), sidecar = std::move(sidecar)]() mutable {
    try {
      respond_erp_boot_status(std::move(reply), erp_sidecar::erp_boot_status(*sidecar));
    } catch (const std::exception& e) {
      shell::exit_fatally(e.what());
    } catch (...) {
      shell::exit_fatally("unknown fatal error");
    }
  });
}

void setup_package_version(shell::Invocation call) {
  respond_text(std::move(call.reply), std::string(setup_installer::PACKAGE_VERSION));
}

// Before the page throws away what its window shows (a reload, a sign-out, a
// disconnect), the pages there may ask the user to stay: true when they may
// be left. The answer waits for the user; nothing else waits for it.
void may_leave_page(shell::Invocation call) {
  auto window = call.app().window(call.caller.window_label);
  if (!window) return void(call.reply.reject_text(shell::window_not_found_text));
  window->ask_to_leave([reply = std::move(call.reply)](bool may_leave) mutable {
    reply.resolve(may_leave ? "true" : "false");
  });
}

constexpr OwnCommand host_table[] = {
    {"get_erp_boot_status", get_erp_boot_status},
    {"setup_package_version", setup_package_version},
    {"may_leave_page", may_leave_page},
};

}  // namespace

std::span<const OwnCommand> host_commands() { return host_table; }

}  // namespace calvex::lib
