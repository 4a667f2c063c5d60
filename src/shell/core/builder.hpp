#pragma once
// The application builder and the built application. The builder collects the
// ordered plugin list, the managed state, the command handler and the set-up
// hook; build() takes the context and a backend; run() hands the main thread
// to the event loop.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/app_core.hpp"
#include "shell/core/handle.hpp"
#include "shell/context/context.hpp"

namespace calvex::shell {

// Makes the backend for an application being built (GTK + WebKitGTK here).
using RuntimeFactory =
    std::function<std::expected<std::shared_ptr<Runtime>, std::string>(const AppHandle&)>;

class App {
 public:
  const AppHandle& handle() const { return handle_; }

  // Runs the event loop on the calling (main) thread. At the loop's ready
  // event the windows marked `create` are made, then the set-up hook runs;
  // every run event goes to `on_run_event`. Returns the loop's exit code.
  int run(RunEventCallback on_run_event) &&;

 private:
  friend class Builder;
  explicit App(AppHandle handle) : handle_(std::move(handle)) {}
  AppHandle handle_;
};

class Builder {
 public:
  // An empty builder: no command groups, no command handler (every name that
  // is not a plugin's is "not found"), a set-up hook that does nothing. The
  // framework's own groups come from plugins/core_plugins.hpp.
  Builder();

  // The built-in command groups, initialised before every registered plugin.
  Builder& built_in(std::vector<std::unique_ptr<Plugin>> plugins);

  Builder& plugin(std::unique_ptr<Plugin> plugin);

  // Registers a value of type T; a second value of the same type is fatal
  // ("state for type '<T>' is already being managed").
  template <typename T>
  Builder& manage(T value) {
    AppHandle(core_).manage(std::move(value));
    return *this;
  }
  template <typename T>
  Builder& manage(std::shared_ptr<T> value) {
    AppHandle(core_).manage(std::move(value));
    return *this;
  }

  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);

  const PluginRegistry& plugins() const { return core_->plugins; }

  // Keeps the context for the life of the application, makes the backend,
  // registers the built-in groups and initialises every plugin in order. The
  // first failure is the error.
  std::expected<App, std::string> build(AppContext context, const RuntimeFactory& make_runtime) &&;

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace calvex::shell
