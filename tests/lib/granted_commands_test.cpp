// Commands that window main is granted but that no plugin and no command of
// the program provides: the page gets "Command … not found" after the access
// check. docs/DEVELOPMENT.md lists them ("Framework commands this build
// does not provide"); this list keeps that section true.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host_app.hpp"
#include "lib/command_table.hpp"
#include "lib/run.hpp"
#include "shell/core/app_core.hpp"

namespace calvex::lib {
namespace {

bool own_command(std::string_view name) {
  for (const auto table : {host_commands(), installer_commands()}) {
    for (const auto& command : table) {
      if (command.name == name) return true;
    }
  }
  return false;
}

// Missing commands by plugin ("window", "menu", …), each group in name order.
std::map<std::string, std::vector<std::string>> granted_but_missing() {
  const auto app = host_builder()
                       .build(shell::build_app_context(shell::embedded_web_assets()),
                              shell::testing::fake_factory(std::make_shared<shell::testing::FakeRuntime>()))
                       .value();
  const auto& core = app.handle().core();
  std::map<std::string, std::vector<std::string>> missing;
  for (const auto& [key, grants] : app.handle().context().authority->resolution().allowed_commands) {
    if (const auto plugin_key = shell::split_plugin_key(key)) {
      const shell::Plugin* plugin = core.find_plugin(plugin_key->plugin);
      if (!plugin || !plugin->commands().find(plugin_key->command)) {
        missing[std::string(plugin_key->plugin)].emplace_back(plugin_key->command);
      }
    } else if (!own_command(key)) {
      missing["(program)"].push_back(key);
    }
  }
  return missing;
}

TEST(GrantedCommands, TheOnesTheFrameworkLayerDoesNotProvide) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"app", {"bundle_type", "register_listener", "remove_listener", "supports_multiple_windows", "toolkit_version"}},
      {"dialog", {"save"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name", "scene_identifier"}},
  };
  EXPECT_EQ(granted_but_missing(), expected) << "update the list in docs/DEVELOPMENT.md with this one";
}

}  // namespace
}  // namespace calvex::lib
