/*
 * Tests parse_version_manifest against a table of accepted and refused texts, then check_update
 * and its callers against a temporary tree that holds the running program's folder. Each
 * UpdateCheck case writes version.json next to a fake executable path, may set the update address
 * variable, and queues answers on a fake PowerShell. expect_info then compares all four fields of
 * the returned UpdateInfo. The cases fix which source wins: a remote answer only when it is
 * strictly newer than the manifest, a manifest only when it parses and is newer than the package
 * version, and otherwise the package version itself, which these cases show as 1.1.0. The last
 * cases route a fake registry through detect_and_check_update and boot_state.
 */
#include "setup_installer/update_check.hpp"

#include <gtest/gtest.h>

#include "setup_installer/boot_state.hpp"
#include "setup_installer/detection.hpp"
#include "setup_installer/powershell.hpp"
#include "support/case_names.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;
using test::write_bytes;

// An empty version means the parser must refuse the text; a set one is the exact string it must
// return.
struct ManifestCase {
  std::string text;
  std::optional<std::string> version;
};

// Lets gtest show a failing case as its input and its expected result instead of raw bytes.
void PrintTo(const ManifestCase& c, std::ostream* os) {
  *os << case_names::shown(c.text) << " -> " << case_names::shown(c.version);
}

class ParseVersionManifest : public testing::TestWithParam<ManifestCase> {};

// When acceptance is expected, the assertion stops the case before manifest-> would read a missing
// value, and the parser's error text is shown.
TEST_P(ParseVersionManifest, AcceptsOnlyTheTwoForms) {
  const auto manifest = parse_version_manifest(GetParam().text);
  if (GetParam().version) {
    ASSERT_TRUE(manifest.has_value()) << GetParam().text << ": " << manifest.error();
    EXPECT_EQ(manifest->version, *GetParam().version);
  } else {
    EXPECT_FALSE(manifest.has_value()) << GetParam().text;
  }
}

// The accepted forms are an object whose single top-level "version" member is a string, matched
// case-sensitively and not repeated, or an array holding exactly one string. Only JSON white space
// may surround the document: a byte order mark, vertical tab, embedded NUL or any trailing text is
// refused. The value is kept verbatim, blanks included, with escapes decoded to UTF-8. Other
// members of any type are skipped, even deep nesting or huge numbers, but they must still be valid
// JSON. Invalid UTF-8 and texts longer than max_manifest_bytes are refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseVersionManifest,
    testing::Values(
        ManifestCase{R"({"version":"1.2.0"})", "1.2.0"},
        ManifestCase{" \t\r\n{\"version\": \" 1.2.0 \"}\n", " 1.2.0 "},
        ManifestCase{R"({"name":"x","version":"1.2.0","extra":{"version":1},"list":[null]})", "1.2.0"},
        ManifestCase{R"(["1.2.0"])", "1.2.0"},
        ManifestCase{R"({"version":""})", ""},
        ManifestCase{R"({"version":"2.0 \u00e4"})", "2.0 \xC3\xA4"},
        ManifestCase{R"({"Version":"1.2.0"})", std::nullopt},
        ManifestCase{R"({"version":1.2})", std::nullopt},
        ManifestCase{R"({"version":null})", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","version":"1.3.0"})", std::nullopt},
        ManifestCase{R"({})", std::nullopt},
        ManifestCase{R"([])", std::nullopt},
        ManifestCase{R"(["1.2.0","1.3.0"])", std::nullopt},
        ManifestCase{R"([1])", std::nullopt},
        ManifestCase{R"("1.2.0")", std::nullopt},
        ManifestCase{R"({"version":"1.2.0"} x)", std::nullopt},
        ManifestCase{R"({"version":"1.2.0"}{})", std::nullopt},
        ManifestCase{"\xEF\xBB\xBF{\"version\":\"1.2.0\"}", std::nullopt},
        ManifestCase{"{\"version\":\"1.2.0\"}\x0B", std::nullopt},         // not JSON white space
        ManifestCase{std::string("{\"version\":\"1.2.0\"}\0junk", 24), std::nullopt},
        ManifestCase{"\xC2\xA0{\"version\":\"1.2.0\"}", std::nullopt},
        ManifestCase{"{\"version\":\"1.\xFF\"}", std::nullopt},
        ManifestCase{"", std::nullopt},
        ManifestCase{R"({"version":"1.2.0",})", std::nullopt},
        // Other members of any type are skipped, numbers beyond the range of a double too.
        ManifestCase{R"({"version":"1.2.0","n":1e400})", "1.2.0"},
        ManifestCase{R"({"n":-1E+400,"version":"1.2.0","m":0.5e-400,"k":)" + std::string(400, '9') + "}", "1.2.0"},
        ManifestCase{R"({"a":[{"b":[1e999,true,false,null,"x",{}]}],"version":"v2","c":{"version":7}})", "v2"},
        ManifestCase{R"({"s":"1e400 \\\" 01","version":"1.2.0"})", "1.2.0"},
        ManifestCase{R"({"a":)" + std::string(10000, '[') + std::string(10000, ']') + R"(,"version":"1"})", "1"},
        // Number text that is no JSON number stays refused.
        ManifestCase{R"({"version":"1.2.0","n":01})", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","n":1e})", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","n":+1})", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","n":1.})", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","n":-})", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","n":1-2})", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","n":1true})", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","n":.5})", std::nullopt},
        // The version itself must be a string, and the array's one element too.
        ManifestCase{R"({"version":["1.2.0"]})", std::nullopt},
        ManifestCase{R"({"version":{"v":"1.2.0"}})", std::nullopt},
        ManifestCase{R"({"version":1e400})", std::nullopt},
        ManifestCase{R"([{"version":"1.2.0"}])", std::nullopt},
        ManifestCase{R"(["1.2.0",1e400])", std::nullopt},
        ManifestCase{R"([["1.2.0"]])", std::nullopt},
        ManifestCase{R"({"version":"1.2.0","pad":")" + std::string(max_manifest_bytes, 'x') + R"("})", std::nullopt}),
    [](const auto& info) { return case_names::case_name(info.index, info.param.text); });

// The running program's folder in a temporary tree; its version.json is what a case writes.
class UpdateCheck : public testing::Test {
 protected:
  // Runs the real check with the fake executable path, so every read of version.json goes to
  // root_/app.
  UpdateInfo check(const InstallState& installed) { return check_update(installed, exe_source()); }
  // The lambda captures the path by value and always returns it; the executable file itself is
  // never created, because only its folder matters.
  ExePathSource exe_source() const {
    const fs::path exe = root_ / "app" / "Calvex Desktop.exe";
    return [exe]() -> std::expected<fs::path, platform::Error> { return exe; };
  }
  // Overwrites any earlier manifest, so successive steps in one case each see only the latest
  // text.
  void manifest(const std::string& text) { write_bytes(root_ / "app" / "version.json", text); }
  // Only the version varies between cases; the install folder and executable path are fixed and
  // lie outside the temporary tree.
  static InstallState installed(std::optional<std::string> version) {
    return {true, "C:\\Apps\\Calvex", std::move(version), "C:\\Apps\\Calvex\\Calvex Desktop.exe", std::nullopt, false};
  }

  // Declared before program_files_, whose initializer reads root_; members are built in
  // declaration order, so moving this field down would use an unconstructed folder.
  test::TempFolder root_;
  // Records each PowerShell start and replays the answers a case queues with play.
  test::FakePowerShell ps_;
  // Clears the update address for every case, so no remote query is made unless a case sets its
  // own ScopedEnv.
  test::ScopedEnv url_{"CALVEX_DESKTOP_UPDATE_URL", std::nullopt};
  // Points ProgramFiles into the tree, so the default install folder comes out as root_/Program
  // Files/Calvex.
  test::ScopedEnv program_files_{"ProgramFiles", (root_ / "Program Files").string()};
};

// Field order is current, available, update flag, source; a mismatch reports each field
// separately.
void expect_info(const UpdateInfo& info, const std::string& current, const std::string& available, bool update,
                 const std::string& source) {
  EXPECT_EQ(info.current, current);
  EXPECT_EQ(info.available, available);
  EXPECT_EQ(info.update_available, update);
  EXPECT_EQ(info.source, source);
}

// With no manifest and no address, available is always the package version 1.1.0 and the source is
// package.
TEST_F(UpdateCheck, LocalSources) {
  // When nothing is installed, current reports the package version and no update is offered.
  expect_info(check(not_installed()), "1.1.0", "1.1.0", false, "package");
  expect_info(check(installed("1.0.0")), "1.0.0", "1.1.0", true, "package");
  // An installed copy with an unknown version also reports the package version as current.
  expect_info(check(installed(std::nullopt)), "1.1.0", "1.1.0", false, "package");
  expect_info(check(installed(" 1.0 ")), " 1.0 ", "1.1.0", true, "package");  // current as detected
  manifest(R"({"version":"2.0.0"})");
  // Even with a newer manifest, a missing installation never gets update_available.
  expect_info(check(not_installed()), "1.1.0", "2.0.0", false, "local-manifest");
  // An unknown installed version counts as older than any manifest version.
  expect_info(check(installed(std::nullopt)), "1.1.0", "2.0.0", true, "local-manifest");
  manifest(R"({"version":"1.5.0"})");
  // An older manifest is still reported as available; only the flag shows that it is not newer
  // than the installed 2.0.0.
  expect_info(check(installed("2.0.0")), "2.0.0", "1.5.0", false, "local-manifest");
  // The manifest value here has blanks and a multibyte character around the digits; available
  // comes out trimmed to 1.2.0.
  manifest("{\"version\":\" \xE3\x80\x80" "1.2.0 \"}");
  expect_info(check(installed("1.1.0")), "1.1.0", "1.2.0", true, "local-manifest");
  manifest(R"(["1.2.0"])");
  expect_info(check(installed("1.1.0")), "1.1.0", "1.2.0", true, "local-manifest");
  // Each text is either refused by the parser or parses to a version not newer than the package's:
  // v1.1.0 and 1.1 compare equal to 1.1.0, and blanks give no components.
  for (const std::string ignored : {R"({"version":"v1.1.0"})", R"({"version":"1.1"})", R"({"version":"  "})",
                                    "\xEF\xBB\xBF{\"version\":\"9.0.0\"}", R"({"Version":"9.0.0"})",
                                    R"(["9.0.0","9.1.0"])", R"({"version":"9.0.0"} more)"}) {
    manifest(ignored);
    expect_info(check(installed("1.1.0")), "1.1.0", "1.1.0", false, "package");
  }
  EXPECT_TRUE(ps_.calls().empty());  // no address: no query
}

// A version.json one level above the program's folder has no effect, and neither does a path
// source that fails; both fall back to the package.
TEST_F(UpdateCheck, ManifestOutsideTheProgramsFolderIsNotRead) {
  write_bytes(root_ / "version.json", R"({"version":"9.0.0"})");
  expect_info(check(not_installed()), "1.1.0", "1.1.0", false, "package");
  const ExePathSource failing = []() -> std::expected<fs::path, platform::Error> {
    return std::unexpected(platform::Error::plain("gone"));
  };
  // A failing path source leaves the check at the package version instead of passing the error on.
  expect_info(check_update(not_installed(), failing), "1.1.0", "1.1.0", false, "package");
}

// An address made only of blanks counts as no address, so the queued answer is never consumed.
TEST_F(UpdateCheck, BlankAddressStartsNoPowerShell) {
  test::ScopedEnv url("CALVEX_DESKTOP_UPDATE_URL", " \t ");
  ps_.play("STDOUT", "9.0.0");
  expect_info(check(installed("1.0.0")), "1.0.0", "1.1.0", true, "package");
  EXPECT_TRUE(ps_.calls().empty());
}

// The remote 1.3.0 beats the manifest's 1.2.0; the trailing CR LF of the output is trimmed away.
TEST_F(UpdateCheck, RemoteAnswerWithPrecedence) {
  test::ScopedEnv url("CALVEX_DESKTOP_UPDATE_URL", " https://updates.example/calvex's.json ");
  ps_.play("STDOUT", "1.3.0\r\n");
  manifest(R"({"version":"1.2.0"})");
  expect_info(check(installed("1.1.0")), "1.1.0", "1.3.0", true, "remote");
  const auto calls = ps_.calls();
  // Exactly one PowerShell start per check, with the address embedded as a single-quoted literal.
  ASSERT_EQ(calls.size(), 1u);
  // Blanks around the address stay inside the literal; the quote is doubled.
  EXPECT_EQ(calls[0]["args"],
            nlohmann::json({"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-Command",
                            "$ErrorActionPreference='Stop'; try { $r = Invoke-RestMethod -Uri "
                            "' https://updates.example/calvex''s.json ' -TimeoutSec 2; if ($r.version) { "
                            "Write-Output $r.version } } catch { }"}));
  // The remote answer must be strictly newer than the manifest to win; an equal one keeps
  // local-manifest.
  ps_.play("STDOUT", "1.2.0\n");  // a tie keeps the manifest
  expect_info(check(installed("1.1.0")), "1.1.0", "1.2.0", true, "local-manifest");
  ps_.play("STDOUT", "1.1.5");
  expect_info(check(installed("1.1.0")), "1.1.0", "1.2.0", true, "local-manifest");
  // With the manifest gone, the remote answer is compared with the package version and again must
  // be strictly newer.
  fs::remove(root_ / "app" / "version.json");
  ps_.play("STDOUT", "1.1.0");  // a tie with the package version
  expect_info(check(installed("1.0.0")), "1.0.0", "1.1.0", true, "package");
  // Output that is only blanks gives no remote version.
  ps_.play("STDOUT", " \n");
  expect_info(check(installed("1.0.0")), "1.0.0", "1.1.0", true, "package");
}

// A nonzero exit status discards whatever the query printed.
TEST_F(UpdateCheck, FailedQueriesChangeNothing) {
  test::ScopedEnv url("CALVEX_DESKTOP_UPDATE_URL", "https://updates.example/v.json");
  ps_.play("STDOUT", "9.0.0");
  ps_.play("EXIT", "1");
  expect_info(check(installed("1.1.0")), "1.1.0", "1.1.0", false, "package");
  ps_.play("EXIT", "0");
  // With PowerShell missing from PATH the query cannot start, and the check still returns the
  // package result.
  test::ScopedEnv path("PATH", test::path_without_powershell());
  expect_info(check(installed("1.1.0")), "1.1.0", "1.1.0", false, "package");
}

// Detection finds the program under the redirected ProgramFiles and reads 1.0.0 from version.txt,
// which is older than the package's 1.1.0.
TEST_F(UpdateCheck, DetectAndCheckUsesTheDetectedInstallation) {
  write_bytes(root_ / "Program Files" / "Calvex" / "Calvex Desktop.exe", "program");
  write_bytes(root_ / "Program Files" / "Calvex" / "version.txt", "1.0.0");
  test::FakeRegistry registry;
  expect_info(detect_and_check_update(registry, exe_source()), "1.0.0", "1.1.0", true, "package");
}

// An empty registry yields the not-installed state, and the command line's --maintain sets only
// the maintain flag.
TEST_F(UpdateCheck, BootStateGathersEverything) {
  test::FakeRegistry registry;
  const std::vector<std::string> command_line{"/opt/Calvex Desktop Setup", "--maintain"};
  BootState state = boot_state(registry, exe_source(), command_line);
  EXPECT_EQ(install_state_to_json(state.installed), install_state_to_json(not_installed()));
  EXPECT_FALSE(state.update.update_available);
  EXPECT_EQ(state.default_install_dir, (root_ / "Program Files" / "Calvex").string());
  EXPECT_EQ(state.package_version, "1.1.0");
  EXPECT_TRUE(state.cli.maintain);
  EXPECT_FALSE(state.cli.uninstall);

  // A current-user uninstall entry pointing outside Program Files becomes the detected
  // installation, while the default install folder stays under ProgramFiles.
  const fs::path elsewhere = root_ / "Elsewhere";
  write_bytes(elsewhere / "Calvex Desktop.exe", "program");
  registry.set_text(platform::RegistryHive::current_user, std::string(uninstall_key_path), "InstallLocation",
                    elsewhere.string());
  registry.set_text(platform::RegistryHive::current_user, std::string(uninstall_key_path), "DisplayVersion", "1.0.0");
  state = boot_state(registry, exe_source(), command_line);
  EXPECT_EQ(state.installed.install_dir, elsewhere.string());
  EXPECT_EQ(state.default_install_dir, (root_ / "Program Files" / "Calvex").string());
  // The registry's DisplayVersion 1.0.0 is older than the package, so an update is offered.
  EXPECT_TRUE(state.update.update_available);
}

}  // namespace
}  // namespace calvex::setup_installer
