// Commands that window main is granted but that no plugin and no command of
// the program provides: the page gets "Command … not found" after the access
// check. docs/DEVELOPMENT.md lists them ("Framework commands this build
// does not provide"); the test reads that list and compares it with the build.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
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

using CommandGroups = std::map<std::string, std::vector<std::string>>;

// Missing commands by plugin ("window", "menu", …), each group in name order.
CommandGroups granted_but_missing() {
  const auto app = host_builder()
                       .build(shell::build_app_context(shell::embedded_web_assets()),
                              shell::testing::fake_factory(std::make_shared<shell::testing::FakeRuntime>()))
                       .value();
  const auto& core = app.handle().core();
  CommandGroups missing;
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

// The doc's section lists one group a bullet, "- `core:app`: `bundle_type`, …", whose
// names may go on over the next lines; "core:" names a plugin of the framework's core.
CommandGroups listed_in_the_doc() {
  std::ifstream doc(CALVEX_DEVELOPMENT_DOC);
  const std::regex bullet(R"(^- `(?:core:)?([a-z_]+)`:(.*))");
  const std::regex name("`([a-z_]+)`");
  CommandGroups listed;
  bool in_section = false;
  std::string group;
  for (std::string line; std::getline(doc, line);) {
    if (line.starts_with("## ")) {
      in_section = line == "## Framework commands this build does not provide";
      continue;
    }
    if (!in_section) continue;
    std::smatch match;
    if (std::regex_match(line, match, bullet)) {
      group = match[1];
      line = match[2];
    } else if (!line.starts_with("  ")) {
      group.clear();  // not a bullet's continuation
    }
    if (group.empty()) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it) {
      listed[group].push_back((*it)[1]);
    }
  }
  return listed;
}

TEST(GrantedCommands, TheOnesTheFrameworkLayerDoesNotProvideAreTheOnesTheDocLists) {
  const CommandGroups listed = listed_in_the_doc();
  ASSERT_FALSE(listed.empty()) << "no list found in " << CALVEX_DEVELOPMENT_DOC;
  EXPECT_EQ(granted_but_missing(), listed) << "update the list in docs/DEVELOPMENT.md";
}

}  // namespace
}  // namespace calvex::lib
