// The event loop's side of the application: ready (windows, then the set-up
// hook), window events, and the one way out (exit requested, exit, quit).
#include "shell/core/builder.hpp"
#include "shell/core/exit.hpp"

namespace calvex::shell {

namespace {

void report(const AppHandle& app, const RunEvent& event) {
  auto& core = app.core();
  if (core.on_run_event) core.on_run_event(app, event);
}

class LoopEvents final : public RuntimeEvents {
 public:
  explicit LoopEvents(App& app) : app_(app) {}

  void loop_started() override {
    run_guarded([&] {
      const auto& handle = app_.handle();
      for (const auto& settings : handle.context().configuration.app.windows) {
        if (!settings.create) continue;
        if (auto made = handle.runtime().create_window(settings); !made) {
          exit_fatally("Failed to setup app: " + made.error());
        }
      }
      if (auto ok = handle.core().setup_hook(app_); !ok) {
        exit_fatally("Failed to setup app: " + ok.error());
      }
      report(handle, RunEvent::ready());
    });
  }

  void window_event(const std::string& label, WindowEventKind kind) override {
    run_guarded([&] {
      // Windows and their web views share labels.
      if (kind == WindowEventKind::destroyed) app_.handle().core().page_gone(label);
      report(app_.handle(), RunEvent::window(label, kind));
    });
  }

  void last_window_closed() override {
    run_guarded([&] { request_exit(app_.handle(), 0); });
  }

  void exit_signal() override {
    run_guarded([&] { request_exit(app_.handle(), 0); });
  }

  void page_loaded(const std::string& webview_label) override {
    run_guarded([&] { app_.handle().core().page_gone(webview_label); });
  }

 private:
  App& app_;
};

}  // namespace

void request_exit(const AppHandle& app, int exit_code) {
  auto& core = app.core();
  if (core.exit_started) return;
  core.exit_started = true;
  // Nothing here prevents an exit request: it is always followed by the exit.
  report(app, RunEvent::exit_request(exit_code));
  report(app, RunEvent::exit_now(exit_code));
  core.runtime->quit(exit_code);
}

int App::run(RunEventCallback on_run_event) && {
  handle_.core().on_run_event = std::move(on_run_event);
  LoopEvents events(*this);
  return handle_.runtime().run(events);
}

}  // namespace calvex::shell
