#pragma once
// Start-up and lifecycle of both programs: plugins, managed state, command
// handler, set-up hook, the context on its own thread, build, event loop.

#include "lib/context_thread.hpp"
#include "shell/core/builder.hpp"
#include "shell/gtk/runtime/runtime.hpp"

namespace calvex::lib {

// "the generated context failed during its creation"
inline constexpr std::string_view context_failure_line = "the generated context failed during its creation";

struct RunOptions {
  bool automation = false;  // --automation: WebKitWebDriver may drive the program
  ContextBuilder build_context = shell::build_app_context;
  // None in the programs; measuring tools add their own.
  std::vector<shell::gtk::CustomScheme> extra_schemes;
};

// The builder both programs run: the framework's built-in groups, then the
// plugins in their order, the ErpSidecar state, the command handler and the
// set-up hook.
shell::Builder host_builder();

// Gives the application to the event loop; the process ends inside it with
// the loop's exit code (101 and one line on standard error on a fatal error).
[[noreturn]] void run(const RunOptions& options);

// The set-up hook: hands a clone of the application handle to the local ERP
// starter. Never fails.
std::expected<void, std::string> setup_hook(shell::App& app);

// The run-event callback: every event goes to the local ERP starter, which
// acts on the exit.
void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event);

}  // namespace calvex::lib
