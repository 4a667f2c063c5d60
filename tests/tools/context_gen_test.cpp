/*
 * Tests the permission model against the checked-in config folder. expand_reference unfolds a set
 * into the permission ids it reaches, in order. resolve turns a capability into allowed command
 * keys and scopes. The id and key helpers are checked as well. The generator binary is then run on
 * a scratch copy of the config. Each broken copy must end with exit code 1 and an error that names
 * the file and entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "acl_model.hpp"
#include "tool_run.hpp"

namespace calvex::tools {
namespace {
namespace fs = std::filesystem;
using testing::run_tool;
using testing::ScratchDir;
using testing::shell_quote;

const fs::path config_dir = CALVEX_CONFIG_DIR;

// Loaded once, on first use, and shared by every test here; the config folder's parent is passed
// as the third argument.
const Manifests& manifests() {
  static const Manifests loaded =
      load_manifests(config_dir / "app-permissions.json", config_dir / "manifests", config_dir.parent_path());
  return loaded;
}

// Keeps only the permission ids, in order, and drops the keys that reached them.
std::vector<std::string> ids(const std::vector<std::pair<std::string, std::string>>& reached) {
  std::vector<std::string> out;
  for (const auto& [key, id] : reached) out.push_back(id);
  return out;
}

TEST(ContextGenExpansion, CoreDefaultYieldsTheNineDefaultSetsInOrder) {
  const auto reached = expand_reference(manifests(), "core:default", "windows");
  std::vector<std::pair<std::string, std::size_t>> runs;
  // Counts each stretch of equal keys, so a key that came back after another would form a second
  // run, and the comparison checks order as well as counts; the runs total 92 ids.
  for (const auto& [key, id] : reached) {
    EXPECT_TRUE(id.starts_with("allow-")) << key << " " << id;
    if (runs.empty() || runs.back().first != key) runs.emplace_back(key, 0);
    ++runs.back().second;
  }
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::size_t>>{
                      {"core:path", 8}, {"core:event", 4}, {"core:window", 28}, {"core:webview", 4},
                      {"core:app", 8}, {"core:image", 5}, {"core:resources", 1}, {"core:menu", 22},
                      {"core:tray", 12}}));
}

TEST(ContextGenExpansion, GroupDefaultSetsInListedOrder) {
  // The 28 agree with the core:window run above.
  const auto window = ids(expand_reference(manifests(), "core:window:default", "windows"));
  ASSERT_EQ(window.size(), 28u);
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window[1], "allow-scale-factor");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  EXPECT_EQ(ids(expand_reference(manifests(), "core:webview:default", "windows")),
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                      "allow-internal-toggle-devtools"}));
  EXPECT_EQ(ids(expand_reference(manifests(), "opener:default", "windows")),
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

// The nine shared ids come first, then the one deny entry for the platform asked for; the other
// platform's deny is left out.
TEST(ContextGenExpansion, FsDefaultDropsOtherPlatforms) {
  const std::vector<std::string> common = {"allow-mkdir", "scope-app-index", "allow-read-dir", "allow-read-file",
                                           "allow-read-text-file", "allow-read-text-file-lines",
                                           "allow-read-text-file-lines-next", "allow-exists", "scope-app-recursive"};
  auto windows = common;
  windows.push_back("deny-webview-data-windows");
  auto linux = common;
  linux.push_back("deny-webview-data-linux");
  EXPECT_EQ(ids(expand_reference(manifests(), "fs:default", "windows")), windows);
  EXPECT_EQ(ids(expand_reference(manifests(), "fs:default", "linux")), linux);
}

TEST(ContextGenExpansion, FolderWriteSetGoesThroughTwoLevels) {
  // The write set reaches ten command permissions through a further level, then its folder scope.
  EXPECT_EQ(ids(expand_reference(manifests(), "fs:allow-appconfig-write", "windows")),
            (std::vector<std::string>{"allow-mkdir", "allow-create", "allow-copy-file", "allow-remove",
                                      "allow-rename", "allow-truncate", "allow-ftruncate", "allow-write",
                                      "allow-write-file", "allow-write-text-file", "scope-appconfig"}));
  // Resolved: eleven commands (write_file brings open along; write comes twice), and
  // the folder's scope, as a permission without commands, goes to the global scope.
  Capability capability{.file = "test", .identifier = "t", .windows = {"main"}, .webviews = {},
                        .remote_urls = {}, .permissions = {}};
  capability.permissions.push_back({"fs", "allow-appconfig-write", "fs:allow-appconfig-write", {}, {}});
  // Resolved for the "windows" platform, the same one used for the expansion above.
  const Resolution r = resolve(capability, manifests(), "windows");
  EXPECT_EQ(r.allowed.size(), 11u);
  // write is allowed by two of the permissions, and each grant stays a separate entry.
  EXPECT_EQ(r.allowed.at("plugin:fs|write").size(), 2u);
  EXPECT_TRUE(r.allowed.contains("plugin:fs|open"));
  ASSERT_TRUE(r.global_scopes.contains("fs"));
  // scope-appconfig adds the folder itself and its direct children.
  EXPECT_EQ(r.global_scopes.at("fs").allowed,
            (std::vector<json>{json::object({{"path", "$APPCONFIG"}}), json::object({{"path", "$APPCONFIG/*"}})}));
  // Nothing is scoped per command here.
  EXPECT_TRUE(r.scopes.empty());
}

TEST(ContextGenExpansion, EmptyScopeAddsNothingAndDuplicatesStay) {
  Capability capability{.file = "test", .identifier = "t", .windows = {"main"}, .webviews = {},
                        .remote_urls = {}, .permissions = {}};
  // A bare scope permission brings no commands and an empty global scope.
  capability.permissions.push_back({"fs", "scope", "fs:scope", {}, {}});
  Resolution r = resolve(capability, manifests(), "windows");
  EXPECT_TRUE(r.allowed.empty());
  EXPECT_TRUE(r.global_scopes["fs"].allowed.empty());

  // Two scopes together give 15 entries, and $APPDATA appears in both, so it is counted twice:
  // entries are not merged.
  capability.permissions = {{"fs", "scope-app-index", "fs:scope-app-index", {}, {}},
                            {"fs", "scope-app-recursive", "fs:scope-app-recursive", {}, {}}};
  r = resolve(capability, manifests(), "windows");
  const auto& allowed = r.global_scopes.at("fs").allowed;
  EXPECT_EQ(allowed.size(), 15u);
  EXPECT_EQ(std::ranges::count(allowed, json::object({{"path", "$APPDATA"}})), 2);
}

TEST(ContextGenExpansion, IdentifierAndKeyRules) {
  // After the prefix, underscores become hyphens.
  EXPECT_EQ(command_permission_id("allow-", "setup_default_install_dir"), "allow-setup-default-install-dir");
  EXPECT_EQ(command_permission_id("deny-", "set_visible_on_all_workspaces"), "deny-set-visible-on-all-workspaces");
  // The app's own key leaves the command bare; other keys become "plugin:<name>|command", with
  // "core:" dropped from the name.
  EXPECT_EQ(command_key("__app-acl__", "setup_install"), "setup_install");
  EXPECT_EQ(command_key("core:window", "close"), "plugin:window|close");
  EXPECT_EQ(command_key("http", "fetch"), "plugin:http|fetch");
}

// Copies config/ into a scratch folder, lets `edit` break one file, and runs the generator.
class ContextGenFailure : public ::testing::Test {
 public:
  // Each test gets its own scratch folder, with `config` inside it.
  ScratchDir scratch{"calvex-context-gen"};
  fs::path config = scratch.path() / "config";

  // Every test starts from a copy of the real config.
  void SetUp() override { fs::copy(config_dir, config, fs::copy_options::recursive); }

  // Parses the file, applies `change`, and writes the whole file back indented by 2, so its layout
  // changes but its content stays valid JSON.
  void edit_json(const std::string& file, const std::function<void(json&)>& change) {
    std::ifstream in(config / file);
    json data = json::parse(in);
    change(data);
    std::ofstream(config / file) << data.dump(2);
  }

  testing::ToolResult generate() {
    // The version passed is the project's own, which app.conf.json must match (see the version
    // cases below).
    return run_tool(shell_quote(CALVEX_CONTEXT_GEN) + " --config " + shell_quote(config.string()) +
                        " --build app --namespace test::ctx --version " + CALVEX_PROJECT_VERSION + " --out " +
                        shell_quote((scratch.path() / "out.cpp").string()),
                    scratch.path());
  }
};

TEST_F(ContextGenFailure, UnchangedConfigGenerates) {
  const auto result = generate();
  EXPECT_EQ(result.exit_code, 0) << result.error_output;
  // More than 10000 bytes is taken to mean the whole context was written out.
  EXPECT_TRUE(fs::file_size(scratch.path() / "out.cpp") > 10000);
}

// Null and empty spellings of these settings count as their defaults and are accepted, while the
// non-default values in the cases below are refused.
TEST_F(ContextGenFailure, DefaultsOfInertSettingsInTheirOtherSpellingsGenerate) {
  edit_json("app.conf.json", [](json& d) {
    auto& security = d["app"]["security"];
    security["devCsp"] = nullptr;
    security["headers"] = nullptr;
    security["assetProtocol"]["scope"] = {{"allow", json::array()}, {"deny", json::array()}};
  });
  const auto result = generate();
  EXPECT_EQ(result.exit_code, 0) << result.error_output;
}

TEST_F(ContextGenFailure, BadInputNamesFileAndEntry) {
  struct Case {
    std::string name;
    std::function<void(ContextGenFailure&)> breakage;
    std::vector<std::string> message_parts;
  };
  // Each case breaks one thing; every string in message_parts must appear in the error output.
  const std::vector<Case> cases = {
      {"malformed JSON",
       [](ContextGenFailure& t) { std::ofstream(t.config / "manifests" / "http.json") << "{\"key\": \"http\","; },
       {"config/manifests/http.json", "malformed JSON"}},
      {"capability names an unknown permission",
       [](ContextGenFailure& t) {
         // Replaces entry 9, which the message must quote with its index and value.
         t.edit_json("capabilities/main.json", [](json& d) { d["permissions"][9] = "fs:allow-everything"; });
       },
       {"config/capabilities/main.json", "permissions[9] (fs:allow-everything)", "unknown permission"}},
      {"capability names an unknown manifest",
       [](ContextGenFailure& t) {
         // A manifest that does not exist is reported the same way as an unknown permission.
         t.edit_json("capabilities/main.json", [](json& d) { d["permissions"].push_back("shell:default"); });
       },
       {"config/capabilities/main.json", "(shell:default)", "unknown permission"}},
      {"unknown key in a manifest",
       [](ContextGenFailure& t) { t.edit_json("manifests/fs.json", [](json& d) { d["defaultSets"] = json::array(); }); },
       {"config/manifests/fs.json", "defaultSets", "unknown key"}},
      {"unknown key in a permission",
       [](ContextGenFailure& t) {
         // Entry 2 is allow-setup-check-update, as the expected path shows.
         t.edit_json("app-permissions.json", [](json& d) { d["permissions"][2]["scope"] = json::array(); });
       },
       {"config/app-permissions.json", "permissions[2] (allow-setup-check-update).scope", "unknown key"}},
      {"set member names nothing",
       [](ContextGenFailure& t) {
         // A member of the default set that names a set that does not exist must be reported with
         // its set and its name.
         t.edit_json("manifests/core.json", [](json& d) { d["defaultSet"].push_back("core:nope:default"); });
       },
       {"config/manifests/core.json", "set default", "core:nope:default"}},
      {"identifier declared twice",
       [](ContextGenFailure& t) {
         // Replaces the permissions with one named allow-fetch, which the manifest already has, so
         // the name is declared twice.
         t.edit_json("manifests/http.json",
                     [](json& d) { d["permissions"] = json::array({{{"identifier", "allow-fetch"}}}); });
       },
       {"config/manifests/http.json", "allow-fetch", "declared twice"}},
      {"unknown window setting",
       [](ContextGenFailure& t) { t.edit_json("app.conf.json", [](json& d) { d["app"]["windows"][0]["widht"] = 10; }); },
       {"config/app.conf.json", "app.windows[0].widht", "unknown window setting"}},
      {"wrong type of a window setting",
       [](ContextGenFailure& t) {
         // A string where a number belongs.
         t.edit_json("app.conf.json", [](json& d) { d["app"]["windows"][0]["width"] = "wide"; });
       },
       {"config/app.conf.json", "app.windows[0].width", "expected a number"}},
      {"policy text not in header form",
       [](ContextGenFailure& t) {
         // Two spaces inside the directive; only the file and key path are checked, not the
         // wording.
         t.edit_json("app.conf.json", [](json& d) { d["app"]["security"]["csp"] = "default-src  'self';"; });
       },
       {"config/app.conf.json", "app.security.csp"}},
      {"version that is no semantic version",
       [](ContextGenFailure& t) { t.edit_json("app.conf.json", [](json& d) { d["version"] = "1.1"; }); },
       {"config/app.conf.json", "version", "not a semantic version"}},
      {"version other than the program's",
       [](ContextGenFailure& t) { t.edit_json("app.conf.json", [](json& d) { d["version"] = "1.2.0"; }); },
       {"config/app.conf.json", "version", "\"1.2.0\" differs from the program version"}},
      // Settings the framework layer does not act on: anything but their default is refused.
      {"development policy",
       [](ContextGenFailure& t) {
         // A non-null value for a setting the framework does not act on.
         t.edit_json("app.conf.json", [](json& d) { d["app"]["security"]["devCsp"] = "default-src 'self'"; });
       },
       {"config/app.conf.json", "app.security.devCsp", "not implemented"}},
      {"frozen prototypes",
       [](ContextGenFailure& t) {
         t.edit_json("app.conf.json", [](json& d) { d["app"]["security"]["freezePrototype"] = true; });
       },
       {"config/app.conf.json", "app.security.freezePrototype", "not implemented"}},
      {"asset protocol switched on",
       [](ContextGenFailure& t) {
         t.edit_json("app.conf.json", [](json& d) { d["app"]["security"]["assetProtocol"]["enable"] = true; });
       },
       {"config/app.conf.json", "app.security.assetProtocol.enable", "not implemented"}},
      {"asset protocol with a scope",
       [](ContextGenFailure& t) {
         t.edit_json("app.conf.json", [](json& d) {
           // A non-empty deny list is refused, while empty allow and deny lists pass in the test
           // above.
           d["app"]["security"]["assetProtocol"]["scope"] = {{"allow", json::array()}, {"deny", json::array({"$HOME/**"})}};
         });
       },
       {"config/app.conf.json", "app.security.assetProtocol.scope", "not implemented"}},
      {"isolation pattern",
       [](ContextGenFailure& t) {
         t.edit_json("app.conf.json", [](json& d) {
           // Any pattern other than the default is refused, and the message quotes the value.
           d["app"]["security"]["pattern"] = {{"use", "isolation"}, {"options", {{"dir", "../isolation"}}}};
         });
       },
       {"config/app.conf.json", "app.security.pattern.use", "\"isolation\" is not implemented"}},
      {"extra response headers",
       [](ContextGenFailure& t) {
         // An empty object is refused as well; only null passes.
         t.edit_json("app.conf.json", [](json& d) { d["app"]["security"]["headers"] = json::object(); });
       },
       {"config/app.conf.json", "app.security.headers", "not implemented"}},
      {"capabilities named in the configuration",
       [](ContextGenFailure& t) {
         // Listing capabilities here is refused too, even though the capability files are read.
         t.edit_json("app.conf.json", [](json& d) { d["app"]["security"]["capabilities"] = json::array({"main"}); });
       },
       {"config/app.conf.json", "app.security.capabilities", "not implemented"}},
      {"global script object",
       [](ContextGenFailure& t) { t.edit_json("app.conf.json", [](json& d) { d["app"]["withGlobalApi"] = true; }); },
       {"config/app.conf.json", "app.withGlobalApi", "not implemented"}},
      {"unknown platform",
       [](ContextGenFailure& t) {
         // An unknown platform name, reported under the entry's index and identifier.
         t.edit_json("manifests/fs.json", [](json& d) { d["permissions"][0]["platforms"] = {"beos"}; });
       },
       {"config/manifests/fs.json", "permissions[0] (deny-webview-data-linux).platforms", "beos"}},
  };
  for (const auto& c : cases) {
    // Names the case in every failure inside this loop.
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so earlier breakages do not pile up; the old copy is
    // removed first, because fs::copy without overwrite_existing fails on files that already
    // exist.
    fs::remove_all(config);
    fs::copy(config_dir, config, fs::copy_options::recursive);
    c.breakage(*this);
    const auto result = generate();
    EXPECT_EQ(result.exit_code, 1);
    // Every error starts with the tool's name and "error:".
    EXPECT_TRUE(result.error_output.starts_with("calvex_context_gen: error: ")) << result.error_output;
    for (const auto& part : c.message_parts) {
      EXPECT_NE(result.error_output.find(part), std::string::npos) << result.error_output;
    }
  }
}

}  // namespace
}  // namespace calvex::tools
