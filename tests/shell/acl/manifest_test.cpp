/*
 * Tests the ManifestMap held by the generated contexts' authority. It checks the keys, counts per
 * manifest of distinct commands, permissions, default-set members and permission sets, the
 * identifier rules of the own and core manifests, and named exceptions in the plugin manifests.
 * All tests but the last read the app context; the last compares the app and setup builds
 * permission by permission.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/support/context_generated.hpp"

namespace calvex::shell {
namespace {

// Every test reads the app context's manifests through this one helper.
const ManifestMap& manifests() { return testing::app_context().authority->manifests(); }

// Pools allowed and denied command names from every permission, then sorts and removes duplicates,
// so a command named by both allow-x and deny-x counts once: core:app's 32 permissions give 16
// commands.
std::size_t command_count(const AclManifest& m) {
  std::vector<std::string> commands;
  for (const auto& [id, p] : m.permissions) {
    for (const auto& c : p.allowed_commands) commands.push_back(c);
    for (const auto& c : p.denied_commands) commands.push_back(c);
  }
  std::ranges::sort(commands);
  return std::ranges::distance(commands.begin(), std::unique(commands.begin(), commands.end()));
}

// The map iterates in byte order, so __app-acl__ comes first because an underscore sorts before a
// lowercase c, and core precedes core:app as its prefix.
TEST(AclManifests, KeysInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, m] : manifests()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray",
                                            "core:webview", "core:window", "dialog", "fs", "http", "opener"}));
}

// Columns are distinct commands, permissions, members of the default set, and permission sets.
// core owns no permissions, only a default set of nine references, and fs alone has sets.
TEST(AclManifests, CountsPerManifest) {
  struct Row {
    std::string key;
    std::size_t commands, permissions, default_members, sets;
  };
  const Row rows[] = {
      {"core", 0, 0, 9, 0},          {"core:app", 16, 32, 8, 0},   {"core:event", 4, 8, 4, 0},
      {"core:image", 5, 10, 5, 0},   {"core:menu", 22, 44, 22, 0}, {"core:path", 8, 16, 8, 0},
      {"core:resources", 1, 2, 1, 0}, {"core:tray", 12, 24, 12, 0}, {"core:webview", 18, 36, 4, 0},
      {"core:window", 79, 158, 28, 0}, {"dialog", 3, 10, 3, 0},    {"fs", 27, 136, 3, 155},
      {"http", 5, 10, 5, 0},         {"opener", 3, 7, 3, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const AclManifest& m = manifests().at(row.key);
    EXPECT_EQ(command_count(m), row.commands);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    // Every listed manifest has a default set named default with an empty description and no
    // global scope schema.
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->permissions.size(), row.default_members);
    EXPECT_EQ(m.permission_sets.size(), row.sets);
    EXPECT_FALSE(m.global_scope_schema);
  }
}

// The own manifest has no default set and no sets, only permissions that each allow one command
// without scopes, platforms, description or version.
TEST(AclManifests, OwnManifestHasTwelveSingleCommandPermissions) {
  const AclManifest& own = manifests().at("__app-acl__");
  EXPECT_FALSE(own.default_set);
  EXPECT_TRUE(own.permission_sets.empty());
  ASSERT_EQ(own.permissions.size(), 12u);
  EXPECT_EQ(own.permissions.at("allow-setup-default-install-dir").allowed_commands,
            std::vector<std::string>{"setup_default_install_dir"});
  for (const auto& [id, p] : own.permissions) {
    EXPECT_EQ(id, p.identifier);
    ASSERT_EQ(p.allowed_commands.size(), 1u) << id;
    EXPECT_TRUE(p.denied_commands.empty());
    EXPECT_FALSE(p.allowed_scope || p.denied_scope || p.platforms || p.description || p.version);
    // The identifier is derived from the command: setup_default_install_dir becomes
    // allow-setup-default-install-dir.
    std::string expected = "allow-" + p.allowed_commands[0];
    std::ranges::replace(expected, '_', '-');
    EXPECT_EQ(id, expected);
  }
  EXPECT_FALSE(own.permissions.contains("allow-reveal-item-in-dir"));
}

// Every underscore becomes a hyphen, for allow and deny, in every core group.
TEST(AclManifests, CoreCommandPermissionsFollowTheIdentifierRule) {
  for (const auto& [key, m] : manifests()) {
    if (!key.starts_with("core:")) continue;
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + " " + id);
      const bool allow = id.starts_with("allow-");
      const auto& commands = allow ? p.allowed_commands : p.denied_commands;
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_TRUE((allow ? p.denied_commands : p.allowed_commands).empty());
      std::string expected = (allow ? "allow-" : "deny-") + commands[0];
      std::ranges::replace(expected, '_', '-');
      EXPECT_EQ(id, expected);
      EXPECT_FALSE(p.allowed_scope || p.platforms);
    }
  }
  // Spot checks for long names with several underscores, where the rule is easiest to break.
  const auto& window = manifests().at("core:window").permissions;
  EXPECT_EQ(window.at("allow-set-visible-on-all-workspaces").allowed_commands,
            std::vector<std::string>{"set_visible_on_all_workspaces"});
  EXPECT_EQ(window.at("allow-set-max-size").allowed_commands, std::vector<std::string>{"set_max_size"});
  EXPECT_EQ(window.at("allow-set-maximizable").allowed_commands, std::vector<std::string>{"set_maximizable"});
}

// Plugin manifests depart from the one-command rule: three dialog permissions share the message
// command, and allow-write-file grants three commands.
TEST(AclManifests, PluginExceptions) {
  const auto& dialog = manifests().at("dialog").permissions;
  for (std::string id : {"allow-ask", "allow-confirm", "allow-message"}) {
    EXPECT_EQ(dialog.at(id).allowed_commands, std::vector<std::string>{"message"}) << id;
  }
  EXPECT_EQ(dialog.at("deny-confirm").denied_commands, std::vector<std::string>{"message"});

  const auto& fs = manifests().at("fs").permissions;
  EXPECT_EQ(fs.at("allow-write-file").allowed_commands,
            (std::vector<std::string>{"write_file", "open", "write"}));
  EXPECT_EQ(fs.at("deny-write-file").denied_commands, std::vector<std::string>{"write_file"});
  EXPECT_EQ(fs.at("allow-read-text-file-lines").allowed_commands,
            (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));
  // read-all must not contain size while read-meta holds it exactly once.
  EXPECT_EQ(std::ranges::count(fs.at("read-all").allowed_commands, "size"), 0);
  EXPECT_EQ(std::ranges::count(fs.at("read-meta").allowed_commands, "size"), 1);

  // A deny permission limited to Windows that carries a path scope but grants no commands.
  const AclPermission& windows = fs.at("deny-webview-data-windows");
  EXPECT_EQ(windows.platforms, std::vector<Platform>{Platform::windows});
  ASSERT_TRUE(windows.denied_scope);
  EXPECT_EQ(*windows.denied_scope, std::vector<ScopeValue>{ScopeValue::object({{"path", "$APPLOCALDATA/EBWebView/**"}})});
  EXPECT_FALSE(windows.allowed_scope);
  EXPECT_EQ(fs.at("deny-webview-data-linux").denied_scope->size(), 9u);

  const AclPermission& download = fs.at("scope-download");
  EXPECT_EQ(*download.allowed_scope, (std::vector<ScopeValue>{ScopeValue::object({{"path", "$DOWNLOAD"}}),
                                                              ScopeValue::object({{"path", "$DOWNLOAD/*"}})}));
  EXPECT_EQ(fs.at("scope-app").allowed_scope->size(), 10u);
  EXPECT_FALSE(fs.at("scope").allowed_scope);

  // Counts every permission whose identifier starts with scope, including the bare scope one,
  // which adds no values because it has no allowed scope.
  std::size_t scope_permissions = 0, values = 0;
  for (const auto& [id, p] : fs) {
    if (!id.starts_with("scope")) continue;
    ++scope_permissions;
    values += p.allowed_scope ? p.allowed_scope->size() : 0;
  }
  EXPECT_EQ(scope_permissions, 76u);
  EXPECT_EQ(values, 145u);

  const auto& sets = manifests().at("fs").permission_sets;
  EXPECT_EQ(sets.at("allow-appconfig-write").permissions,
            (std::vector<std::string>{"write-all", "scope-appconfig"}));
  EXPECT_EQ(sets.at("allow-app-meta-recursive").permissions,
            (std::vector<std::string>{"read-meta", "scope-app-recursive"}));
  EXPECT_EQ(sets.at("write-files").permissions.size(), 9u);

  const AclPermission& urls = manifests().at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allowed_commands.empty() && urls.denied_commands.empty());
  EXPECT_EQ(urls.allowed_scope->size(), 4u);
  EXPECT_EQ(manifests().at("core").default_set->permissions.front(), "core:path:default");
}

// Only commands and scopes are compared, so the two builds could differ in platforms or
// descriptions without failing this test.
TEST(AclManifests, BothBuildsCarryTheSameManifests) {
  const auto& a = testing::app_context().authority->manifests();
  const auto& b = testing::setup_context().authority->manifests();
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [key, m] : a) {
    const AclManifest& other = b.at(key);
    ASSERT_EQ(m.permissions.size(), other.permissions.size()) << key;
    for (const auto& [id, p] : m.permissions) {
      const AclPermission& q = other.permissions.at(id);
      EXPECT_EQ(p.allowed_commands, q.allowed_commands);
      EXPECT_EQ(p.denied_commands, q.denied_commands);
      EXPECT_EQ(p.allowed_scope, q.allowed_scope);
      EXPECT_EQ(p.denied_scope, q.denied_scope);
    }
  }
}

}  // namespace
}  // namespace calvex::shell
