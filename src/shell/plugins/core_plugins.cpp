// The built-in command groups. A group added to the framework is listed here.
#include "shell/plugins/core_plugins.hpp"

#include "shell/plugins/app/plugin.hpp"
#include "shell/plugins/event/plugin.hpp"
#include "shell/plugins/window/plugin.hpp"

namespace calvex::shell {

std::vector<std::unique_ptr<Plugin>> core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_event_plugin());
  plugins.push_back(make_window_plugin());
  plugins.push_back(make_app_plugin());
  return plugins;
}

Builder default_builder() {
  Builder builder;
  builder.built_in(core_plugins());
  return builder;
}

}  // namespace calvex::shell
