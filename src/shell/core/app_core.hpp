#pragma once
// The shared inside of a running application. Framework-internal: the host
// reaches it through AppHandle.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/handle.hpp"
#include "shell/core/run_event.hpp"
#include "shell/core/runtime.hpp"
#include "shell/core/state.hpp"
#include "shell/context/context.hpp"
#include "shell/core/call_order.hpp"
#include "shell/core/event_bus.hpp"
#include "shell/core/event_order.hpp"
#include "shell/core/page_loads.hpp"
#include "shell/core/plugin_registry.hpp"
#include "shell/core/task_pool.hpp"

namespace calvex::shell {

class App;
struct Invocation;

// Takes the invocation; true when the name was one of the handler's commands.
// Empty until the application sets one.
using InvokeHandler = std::function<bool(Invocation)>;
// Given the application being set up; an error is fatal.
using SetupHook = std::function<std::expected<void, std::string>(App&)>;
using RunEventCallback = std::function<void(const AppHandle&, const RunEvent&)>;

struct AppCore {
  std::optional<AppContext> context;
  StateStore states;
  std::vector<std::unique_ptr<Plugin>> core_plugins;  // built-in groups, first
  PluginRegistry plugins;
  InvokeHandler invoke_handler;
  SetupHook setup_hook;
  EventBus events;
  EventOrder event_order;
  PageLoads pages;
  CallOrder calls;  // main thread
  TaskPool tasks;
  std::shared_ptr<Runtime> runtime;
  std::string page_script;  // the bridge, then the plugins' page scripts

  // Run state, main thread only.
  RunEventCallback on_run_event;
  bool exit_started = false;

  Plugin* find_plugin(std::string_view name) const;
  // The page in `webview_label` went away: its load is over, and its
  // listeners and whatever the plugins hold for it are released. Main thread.
  void page_gone(std::string_view webview_label);
};

}  // namespace calvex::shell
