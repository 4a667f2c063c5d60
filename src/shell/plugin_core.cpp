// The built-in command groups. A group added to the framework is listed here.
#include "shell/event_plugin.hpp"
#include "shell/plugin_app.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugin_window.hpp"

namespace calvex::shell {

std::vector<std::unique_ptr<Plugin>> core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_event_plugin());
  plugins.push_back(make_window_plugin());
  plugins.push_back(make_app_plugin());
  return plugins;
}

}  // namespace calvex::shell
