#include <gtest/gtest.h>

#include <algorithm>

#include "shell/support/context_generated.hpp"

namespace calvex::shell {
namespace {

const AclResolution& resolution() { return testing::app_context().authority->resolution(); }

ScopeValue url(std::string_view pattern) { return ScopeValue::object({{"url", pattern}}); }
ScopeValue path(std::string_view pattern) { return ScopeValue::object({{"path", pattern}}); }

TEST(AclResolution, KeysAndGrantCounts) {
  const auto& allowed = resolution().allowed_commands;
  EXPECT_EQ(allowed.size(), 123u);
  std::size_t grants = 0;
  std::vector<std::string> doubled;
  for (const auto& [key, list] : allowed) {
    grants += list.size();
    if (list.size() == 2) doubled.push_back(key);
    EXPECT_LE(list.size(), 2u) << key;
  }
  EXPECT_EQ(grants, 134u);
  EXPECT_EQ(doubled, (std::vector<std::string>{
                         "plugin:dialog|open", "plugin:fs|read_text_file_lines_next", "plugin:path|basename",
                         "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
                         "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve",
                         "plugin:path|resolve_directory", "plugin:window|is_maximized"}));
  EXPECT_TRUE(resolution().denied_commands.empty());
  EXPECT_TRUE(resolution().has_app_manifest);
}

TEST(AclResolution, ByteWiseKeyOrder) {
  const auto& allowed = resolution().allowed_commands;
  std::vector<std::string> keys;
  for (const auto& [key, list] : allowed) keys.push_back(key);
  EXPECT_EQ(keys.front(), "get_erp_boot_status");
  EXPECT_EQ(keys[1], "may_leave_page");
  EXPECT_EQ(keys[2], "plugin:app|bundle_type");
  EXPECT_TRUE(std::ranges::is_sorted(keys, [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
  }));
  const std::vector<std::string> last(keys.end() - 10, keys.end());
  EXPECT_EQ(last, (std::vector<std::string>{"setup_boot_state", "setup_check_update", "setup_cli_mode",
                                            "setup_default_install_dir", "setup_detect_install", "setup_install",
                                            "setup_launch", "setup_launch_setup", "setup_package_version",
                                            "setup_uninstall"}));
  // Per group, as the capability grants them.
  auto count = [&](std::string_view prefix) {
    return std::ranges::count_if(keys, [&](const std::string& k) { return k.starts_with(prefix); });
  };
  EXPECT_EQ(count("plugin:app|"), 8);
  EXPECT_EQ(count("plugin:dialog|"), 3);
  EXPECT_EQ(count("plugin:event|"), 4);
  EXPECT_EQ(count("plugin:fs|"), 7);
  EXPECT_EQ(count("plugin:http|"), 5);
  EXPECT_EQ(count("plugin:image|"), 5);
  EXPECT_EQ(count("plugin:menu|"), 22);
  EXPECT_EQ(count("plugin:path|"), 8);
  EXPECT_EQ(count("plugin:resources|"), 1);
  EXPECT_EQ(count("plugin:tray|"), 12);
  EXPECT_EQ(count("plugin:webview|"), 4);
  EXPECT_EQ(count("plugin:window|"), 32);
  EXPECT_EQ(count("plugin:opener|"), 0);
}

TEST(AclResolution, EveryGrantIsLocalForWindowMain) {
  for (const auto& [key, list] : resolution().allowed_commands) {
    for (const auto& grant : list) {
      ASSERT_EQ(grant.windows.size(), 1u) << key;
      EXPECT_EQ(grant.windows[0].text(), "main");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_EQ(grant.origin.kind, AclOrigin::Kind::local);
      EXPECT_EQ(grant.scope.has_value(), key.starts_with("plugin:http|")) << key;
    }
  }
}

TEST(AclResolution, HttpScopeIdsInDefaultSetOrder) {
  const auto& allowed = resolution().allowed_commands;
  const std::pair<std::string, ScopeId> expected[] = {
      {"plugin:http|fetch", 1}, {"plugin:http|fetch_cancel", 2}, {"plugin:http|fetch_send", 3},
      {"plugin:http|fetch_read_body", 4}, {"plugin:http|fetch_cancel_body", 5}};
  for (const auto& [key, id] : expected) {
    ASSERT_EQ(allowed.at(key).size(), 1u);
    EXPECT_EQ(allowed.at(key)[0].scope, id) << key;
  }
  ASSERT_EQ(resolution().command_scopes.size(), 5u);
  ScopeId next = 1;
  for (const auto& [id, scope] : resolution().command_scopes) {
    EXPECT_EQ(id, next++);
    EXPECT_EQ(scope.allowed, (std::vector<ScopeValue>{url("https://**"), url("http://127.0.0.1:*"),
                                                      url("http://localhost:*"), url("http://[::1]:*")}));
    EXPECT_TRUE(scope.denied.empty());
  }
}

TEST(AclResolution, FileSystemGlobalScope) {
  const auto& globals = resolution().global_scopes;
  ASSERT_EQ(globals.size(), 1u);
  const AclScope& fs = globals.at("fs");
  EXPECT_EQ(fs.allowed,
            (std::vector<ScopeValue>{path("$APPCONFIG"), path("$APPDATA"), path("$APPLOCALDATA"), path("$APPCACHE"),
                                     path("$APPLOG"), path("$APPCONFIG"), path("$APPCONFIG/**"), path("$APPDATA"),
                                     path("$APPDATA/**"), path("$APPLOCALDATA"), path("$APPLOCALDATA/**"),
                                     path("$APPCACHE"), path("$APPCACHE/**"), path("$APPLOG"), path("$APPLOG/**")}));
  EXPECT_EQ(fs.denied, std::vector<ScopeValue>{path("$APPLOCALDATA/EBWebView/**")});
}

TEST(AclResolution, SetupBuildResolvesIdentically) {
  const auto& a = resolution();
  const auto& b = testing::setup_context().authority->resolution();
  ASSERT_EQ(a.allowed_commands.size(), b.allowed_commands.size());
  for (const auto& [key, list] : a.allowed_commands) {
    ASSERT_TRUE(b.allowed_commands.contains(key)) << key;
    const auto& other = b.allowed_commands.at(key);
    ASSERT_EQ(list.size(), other.size()) << key;
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].scope, other[i].scope);
  }
  EXPECT_EQ(a.global_scopes.at("fs").allowed, b.global_scopes.at("fs").allowed);
  EXPECT_EQ(a.command_scopes.size(), b.command_scopes.size());
}

}  // namespace
}  // namespace calvex::shell
