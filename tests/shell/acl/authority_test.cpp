/*
 * Tests check_command on the authority of the generated app and setup contexts and on a hand-built
 * AclResolution. A check takes the command name, a window label, a webview label and a
 * CallerOrigin. On success it returns the collected allowed and denied scopes; on refusal its
 * error reads Command followed by the name and not allowed by ACL. The hand-made case shows that
 * grants match window and webview labels by pattern, that a remote caller needs a grant listing a
 * matching address, and that a denial for the caller's origin kind wins over any allowance.
 */
#include <gtest/gtest.h>

#include "shell/support/context_generated.hpp"
#include "shell/context/builder.hpp"

namespace calvex::shell {
namespace {

// The twelve app commands, which match the twelve single-command permissions of the own manifest.
constexpr std::string_view own_commands[] = {
    "get_erp_boot_status", "may_leave_page", "setup_boot_state",     "setup_check_update", "setup_cli_mode",
    "setup_default_install_dir", "setup_detect_install", "setup_install", "setup_launch",
    "setup_launch_setup", "setup_package_version", "setup_uninstall"};

// Shared by every case as the caller for the app's own pages.
const CallerOrigin local = CallerOrigin::local();

// Both contexts must grant every own command to window and webview main from a local origin, with
// no scopes attached.
TEST(AclAuthority, OwnCommandsOnlyFromWindowMainWithLocalOrigin) {
  for (const auto* context : {&testing::app_context(), &testing::setup_context()}) {
    const AclAuthority& acl = *context->authority;
    for (auto command : own_commands) {
      SCOPED_TRACE(command);
      auto allowed = check_command(acl, command, "main", "main", local);
      ASSERT_TRUE(allowed);
      EXPECT_TRUE(allowed->allowed.empty() && allowed->denied.empty());
      const std::string refusal = "Command " + std::string(command) + " not allowed by ACL";
      // A remote caller, another label or an empty label all get the identical refusal text, so
      // the message does not reveal why a check failed.
      EXPECT_EQ(check_command(acl, command, "main", "main", CallerOrigin::remote("https://erp.example.com/")).error(),
                refusal);
      EXPECT_EQ(check_command(acl, command, "other", "other", local).error(), refusal);
      EXPECT_EQ(check_command(acl, command, "", "", local).error(), refusal);
    }
  }
}

// The refused list mixes plugin commands with no grant, an unknown name, an empty name and a
// plugin prefix with an empty command, and each is refused with the same message.
TEST(AclAuthority, RefusedAndAllowedPluginCommands) {
  const AclAuthority& acl = *testing::app_context().authority;
  for (std::string_view refused : {"plugin:opener|open_url", "plugin:opener|open_path",
                                   "plugin:opener|reveal_item_in_dir", "plugin:window|set_title",
                                   "plugin:window|maximize", "plugin:fs|write_text_file", "plugin:app|exit",
                                   "unknown_command", "", "plugin:window|"}) {
    EXPECT_EQ(check_command(acl, refused, "main", "main", local).error(),
              "Command " + std::string(refused) + " not allowed by ACL");
  }
  for (std::string_view allowed : {"plugin:window|toggle_maximize", "plugin:window|internal_toggle_maximize",
                                   "plugin:window|title", "plugin:window|minimize", "plugin:window|close",
                                   "plugin:window|start_dragging", "plugin:window|is_maximized",
                                   "plugin:event|listen", "plugin:dialog|open", "plugin:app|version",
                                   "plugin:fs|read_text_file", "plugin:http|fetch"}) {
    EXPECT_TRUE(check_command(acl, allowed, "main", "main", local)) << allowed;
  }
}

TEST(AclAuthority, PluginCommandsCarryTheirScopes) {
  const AclAuthority& acl = *testing::app_context().authority;
  auto fetch = check_command(acl, "plugin:http|fetch", "main", "main", local);
  ASSERT_TRUE(fetch);
  // The fetch grant's url scope lists exactly these four patterns in this order, with nothing
  // denied.
  EXPECT_EQ(fetch->allowed_strings("url"),
            (std::vector<std::string>{"https://**", "http://127.0.0.1:*", "http://localhost:*", "http://[::1]:*"}));
  EXPECT_TRUE(fetch->denied_strings("url").empty());

  auto read = check_command(acl, "plugin:fs|read_text_file", "main", "main", local);
  ASSERT_TRUE(read);
  // The read grant carries 15 allowed path patterns and one denied one, and no url entries,
  // because scopes are gathered per key.
  EXPECT_EQ(read->allowed_strings("path").size(), 15u);
  EXPECT_EQ(read->denied_strings("path"), std::vector<std::string>{"$APPLOCALDATA/EBWebView/**"});
  EXPECT_TRUE(read->allowed_strings("url").empty());

  // A key with two grants collects nothing twice when the grants carry no scope.
  auto open = check_command(acl, "plugin:dialog|open", "main", "main", local);
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->allowed.empty());
}

// The check itself, on a small hand-made resolution: denied map first, remote
// grants need a matching address, webview patterns count as well.
TEST(AclAuthority, CheckOrderOnHandMadeData) {
  using context_builder::capability_grant;
  // Each command maps to a list of grants; a check passes if any one grant matches the caller.
  AclResolution r;
  r.allowed_commands["plugin:demo|run"] = {capability_grant(std::nullopt, {"main-*"}, {}, {}),
                                           capability_grant(std::nullopt, {}, {"panel"}, {"https://*.example.com"})};
  r.allowed_commands["plugin:demo|stop"] = {capability_grant(std::nullopt, {"*"}, {}, {})};
  // The same command is both allowed and denied for every window, to show which map is consulted
  // first.
  r.denied_commands["plugin:demo|stop"] = {capability_grant(std::nullopt, {"*"}, {}, {})};
  // Built with no manifests, so only the resolution decides.
  AclAuthority acl({}, std::move(r));

  EXPECT_TRUE(check_command(acl, "plugin:demo|run", "main-2", "x", CallerOrigin::local()));
  // main does not match main-* because the hyphen is literal, and the second grant needs webview
  // panel.
  EXPECT_FALSE(check_command(acl, "plugin:demo|run", "main", "x", CallerOrigin::local()));
  EXPECT_TRUE(check_command(acl, "plugin:demo|run", "w", "panel", CallerOrigin::remote("https://a.example.com/p")));
  EXPECT_FALSE(check_command(acl, "plugin:demo|run", "w", "panel", CallerOrigin::remote("https://example.org/")));
  // The first grant lists no remote addresses, so a remote caller cannot use it even from a
  // matching window.
  EXPECT_FALSE(check_command(acl, "plugin:demo|run", "main-2", "x", CallerOrigin::remote("https://a.example.com/")));
  EXPECT_EQ(check_command(acl, "plugin:demo|stop", "main", "main", CallerOrigin::local()).error(),
            "Command plugin:demo|stop not allowed by ACL");
  // The denial holds for its origin kind only.
  EXPECT_FALSE(check_command(acl, "plugin:demo|stop", "main", "main", CallerOrigin::remote("https://x.example.com/")));
}

}  // namespace
}  // namespace calvex::shell
