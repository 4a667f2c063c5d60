/*
 * Checks the configuration record that each build's generated context carries, comparing it field
 * by field with fixed expected values. It covers identity, the one main window, the content
 * security policy, the security switches and the package record. `app_context()` and
 * `setup_context()` return objects that share one type, so several tests loop over pointers to
 * both and apply the same expectations to each. The window test first builds a full expected
 * `WindowSettings` and then compares it with a single `==`. That way every field is checked,
 * including the ones no test names.
 */
#include <gtest/gtest.h>

#include "shell/support/context_generated.hpp"

namespace calvex::shell {
namespace {

using testing::app_context;
using testing::setup_context;

// The application build's policy as one string: directives in this order, joined by "; ", with
// sources separated by single spaces. Any change to a directive, its order or its spacing changes
// this text and the 272-character length checked below.
constexpr std::string_view app_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: "
    "http: https: data: blob:; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost "
    "https://ipc.localhost http: https:; frame-src http: https:; worker-src 'self' blob:";

TEST(ContextConfig, IdentityOfBothBuilds) {
  const auto& app = app_context().configuration;
  const auto& setup = setup_context().configuration;
  EXPECT_EQ(app.product_name, "Calvex Desktop");
  EXPECT_EQ(setup.product_name, "Calvex Desktop Setup");
  EXPECT_EQ(app.version, "1.1.0");
  EXPECT_EQ(setup.version, "1.1.0");
  EXPECT_EQ(app.identifier, "app.calvex.desktop");
  EXPECT_EQ(setup.identifier, "app.calvex.desktop.setup");
  // A braced list of two pointers deduces `std::initializer_list<const T*>`, so this loop compiles
  // only while both configurations have the same type.
  for (const auto* config : {&app, &setup}) {
    EXPECT_TRUE(config->plugins.empty());
    EXPECT_FALSE(config->app.has_tray_icon);
    EXPECT_FALSE(config->app.with_global_api);
    EXPECT_FALSE(config->app.app_directories_override);
    // `ASSERT_EQ` returns from the whole test, so if the app build has the wrong window count, the
    // setup build's checks are skipped too.
    ASSERT_EQ(config->app.windows.size(), 1u);
    EXPECT_EQ(config->build.dev_url.text, "http://127.0.0.1:1420/");
    EXPECT_EQ(config->build.dev_url.host, "127.0.0.1");
    EXPECT_EQ(config->build.dev_url.port, 1420);
    EXPECT_EQ(config->build.frontend_dist, "../dist");
    // Comparing vectors is order-sensitive, so reordering the icon list fails this check even if
    // the same files remain.
    EXPECT_EQ(config->bundle.icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_FALSE(config->bundle.webview_fixed_runtime_path);
  }
}

TEST(ContextConfig, WindowMainOfEachBuild) {
  // Start from the defaults of every setting and change what the builds change.
  WindowSettings app;
  app.url = {WindowUrl::Kind::app, "index.html"};
  app.center = true;
  app.width = 1440;
  app.height = 900;
  app.min_width = 1024;
  app.min_height = 640;
  app.title = "Calvex Desktop";
  app.decorations = false;
  app.additional_browser_args = "--disable-features=ThirdPartyCookiePhaseout";

  // The setup window starts as a copy of the app window, so it also expects `center` true,
  // `decorations` false and the same `create`/`visible` defaults; only the lines below differ.
  WindowSettings setup = app;
  setup.url = {WindowUrl::Kind::app, "setup.html"};
  setup.width = 680;
  setup.height = 540;
  setup.min_width = 640;
  setup.min_height = 500;
  setup.resizable = false;
  setup.maximizable = false;
  setup.title = "Calvex Desktop Setup";
  // `reset()` makes the optional empty, so the setup build must carry no extra browser arguments
  // at all, not an empty string.
  setup.additional_browser_args.reset();

  // `window()` returns a pointer, and an unknown label gives `nullptr`, as the check two lines
  // down shows.
  EXPECT_EQ(*app_context().configuration.window("main"), app);
  EXPECT_EQ(*setup_context().configuration.window("main"), setup);
  EXPECT_EQ(app_context().configuration.window("other"), nullptr);

  // The settings both builds keep at the framework's values.
  const WindowSettings& w = *app_context().configuration.window("main");
  // These are folded into one expectation, so a failure does not say which flag differs; split
  // them if one starts failing.
  EXPECT_TRUE(w.create && w.drag_drop_enabled && w.minimizable && w.closable && w.focus && w.visible &&
              w.shadow && w.allow_link_preview && w.general_autofill_enabled);
  EXPECT_FALSE(w.fullscreen || w.transparent || w.maximized || w.incognito || w.use_https_scheme ||
               w.always_on_top || w.skip_taskbar || w.zoom_hotkeys_enabled);
  // Each of these is tested for truthiness, so optional fields must be empty and numeric ones
  // zero.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y || w.user_agent || w.devtools || w.theme ||
               w.proxy_url || w.data_directory);
}

TEST(ContextConfig, ApplicationPolicyIs272Characters) {
  const auto& security = app_context().configuration.app.security;
  ASSERT_TRUE(security.csp);
  EXPECT_EQ(security.csp->to_string(), app_policy);
  EXPECT_EQ(security.csp->to_string().size(), 272u);
}

// The setup build's policy is checked as parsed directives rather than text. Both the order of
// directive names and the order of each directive's sources must match exactly. `find` returns
// `nullptr` for directives that only the app build has.
TEST(ContextConfig, SetupPolicyDirectiveOrder) {
  const auto& csp = setup_context().configuration.app.security.csp;
  ASSERT_TRUE(csp);
  std::vector<std::string> names;
  for (const auto& d : csp->directives) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "style-src", "font-src",
                                             "img-src", "connect-src"}));
  EXPECT_EQ(csp->find("style-src")->sources,
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "https://fonts.googleapis.com"}));
  EXPECT_EQ(csp->find("font-src")->sources,
            (std::vector<std::string>{"'self'", "https://fonts.gstatic.com", "data:"}));
  EXPECT_EQ(csp->find("img-src")->sources, (std::vector<std::string>{"'self'", "asset:", "data:"}));
  EXPECT_EQ(csp->find("connect-src")->sources,
            (std::vector<std::string>{"'self'", "ipc:", "http://ipc.localhost", "https://ipc.localhost"}));
  EXPECT_EQ(csp->find("frame-src"), nullptr);
  EXPECT_EQ(csp->find("worker-src"), nullptr);
}

TEST(ContextConfig, SecuritySwitchesAreOffInBothBuilds) {
  for (const auto* context : {&app_context(), &setup_context()}) {
    const auto& s = context->configuration.app.security;
    EXPECT_FALSE(s.dev_csp);
    EXPECT_FALSE(s.freeze_prototype);
    EXPECT_TRUE(s.may_modify("script-src"));
    EXPECT_TRUE(s.may_modify("style-src"));
    EXPECT_FALSE(s.asset_protocol.enable);
    EXPECT_TRUE(s.asset_protocol.scope_allow.empty());
    // `pattern` is a variant; both builds must hold the `PatternBrownfield` alternative.
    EXPECT_TRUE(std::holds_alternative<PatternBrownfield>(s.pattern));
    EXPECT_TRUE(s.capabilities.empty());
    EXPECT_FALSE(s.headers);
  }
}

TEST(ContextConfig, PackageRecords) {
  const PackageRecord& app = app_context().package;
  const PackageRecord& setup = setup_context().package;
  EXPECT_EQ(app.name, "Calvex Desktop");
  EXPECT_EQ(setup.name, "Calvex Desktop Setup");
  for (const auto* p : {&app, &setup}) {
    // The aggregate holds major, minor and patch, then empty pre-release and build lists, the same
    // shape `parse_semantic_version("1.1.0")` yields in the package tests.
    EXPECT_EQ(p->version, (SemanticVersion{1, 1, 0, {}, {}}));
    EXPECT_EQ(p->authors, "Calvex");
    EXPECT_EQ(p->description, "Calvex Desktop \u2014 native ERP client via Gateway API");
    // This is a size in bytes, not characters. The text has 50 characters, but the em dash takes
    // three bytes in UTF-8, giving 50 + 2 = 52.
    EXPECT_EQ(p->description.size(), 52u);
    EXPECT_EQ(p->package_name, "calvex-desktop");
  }
}

TEST(ContextConfig, RecordHoldsNoOptionalBytesAndLinuxHasNoIconResource) {
  for (const auto* context : {&app_context(), &setup_context()}) {
    EXPECT_FALSE(context->optional_bytes);
    EXPECT_FALSE(context->default_window_icon);
    // `ASSERT_NE` stops the test at the first context whose authority or asset source is null.
    ASSERT_NE(context->authority, nullptr);
    ASSERT_NE(context->assets, nullptr);
  }
}

}  // namespace
}  // namespace calvex::shell
