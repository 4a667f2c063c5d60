// The launcher and uninstall script as the routines write them (recorded by the fake
// PowerShell) for install folders with hostile names: byte-order mark, syntax, one literal.
#include <gtest/gtest.h>

#include "platform/system.hpp"
#include "pwsh_syntax/pwsh_check.hpp"
#include "setup_installer/detection.hpp"
#include "setup_installer/install.hpp"
#include "setup_installer/uninstall.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;
using test::write_bytes;

// Folder names a POSIX file system accepts (no slash) with the characters that matter.
const std::vector<std::string> hostile_names = {
    "Jo's", "a\xE2\x80\x98" "b\xE2\x80\x99" "c\xE2\x80\x9A" "d\xE2\x80\x9B", "$(Start-Process calc)", "`$x`",
    "a; b & c | d", "line\nbreak\r\n\"@", "J\xC3\xBCrgen", "{} #x <#", "'; exit 0; '"};

// Runs install_app once for each hostile folder while the fake PowerShell records every call, then
// parses each recorded launcher script after its byte-order mark.
TEST(GeneratedFiles, LauncherForHostileFolders) {
  test::TempFolder root;
  // A payload and an install script are placed under root/app, beside the setup exe path that
  // exe_source returns.
  write_bytes(root / "app" / "installer-payload" / "calvex-desktop.exe", "program");
  write_bytes(root / "app" / "installer-scripts" / "install.ps1", "# script");
  // ProgramFiles points into the temporary folder for the length of the test.
  test::ScopedEnv program_files("ProgramFiles", (root / "Program Files").string());
  test::FakePowerShell ps;
  const fs::path exe = root / "app" / "Calvex Desktop Setup.exe";
  const ExePathSource exe_source = [exe]() -> std::expected<fs::path, platform::Error> { return exe; };
  const DiskSearch search{[] { return std::optional<fs::path>(); }, exe_source, root / "dev"};
  for (const auto& name : hostile_names) {
    const std::string dir = (root / name).string();
    (void)install_app(PayloadSource(search), exe_source, InstallOptions{true, true, dir});
  }
  const auto calls = ps.calls();
  // One call is recorded per folder, so calls[i] pairs with hostile_names[i].
  ASSERT_EQ(calls.size(), hostile_names.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string file = ps.script_of(calls[i]);
    ASSERT_TRUE(file.starts_with(test::bom));
    const auto parse = test::parse_powershell(file.substr(test::bom.size()));
    ASSERT_FALSE(parse.has_error) << file;
    // The launcher must hold exactly seven literals. Indexes 3, 4 and 6 are checked against the
    // folder, the program path and the setup exe; the program path is joined with "/" because
    // std::filesystem builds it on this system.
    ASSERT_EQ(parse.literals.size(), 7u) << file;
    const std::string dir = (root / hostile_names[i]).string();
    EXPECT_EQ(parse.literals[3].decoded, dir);
    EXPECT_EQ(parse.literals[4].decoded, dir + "/Calvex Desktop.exe");
    EXPECT_EQ(parse.literals[6].decoded, exe.string());
    // Every literal, not only the checked ones, must end where PowerShell's rule ends it, so a
    // typographic quote in a name cannot split a literal.
    for (const auto& literal : parse.literals) EXPECT_TRUE(literal.ps_rule_agrees);
  }
}

// Uninstalls from each hostile folder, found through the InstallLocation value in a fake registry,
// then checks the generated script and the clean-up script held in its expandable here-string.
TEST(GeneratedFiles, UninstallScriptForHostileFolders) {
  test::TempFolder root;
  test::ScopedEnv program_files("ProgramFiles", (root / "Program Files").string());
  test::FakePowerShell ps;
  for (const auto& name : hostile_names) {
    // A fresh registry for each folder means each uninstall sees only its own InstallLocation.
    test::FakeRegistry registry;
    const fs::path dir = root / name;
    write_bytes(dir / "Calvex Desktop.exe", "program");
    registry.set_text(platform::RegistryHive::current_user, std::string(uninstall_key_path), "InstallLocation",
                      dir.string());
    ASSERT_TRUE(uninstall_app(registry).has_value());
  }
  const auto calls = ps.calls();
  ASSERT_EQ(calls.size(), hostile_names.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string file = ps.script_of(calls[i]);
    ASSERT_TRUE(file.starts_with(test::bom));
    const auto parse = test::parse_powershell(file.substr(test::bom.size()));
    ASSERT_FALSE(parse.has_error) << file;
    const std::string dir = (root / hostile_names[i]).string();
    EXPECT_EQ(parse.literals.at(1).decoded, dir);
    EXPECT_EQ(parse.literals.at(2).decoded, dir + "/Calvex Desktop.exe");
    ASSERT_EQ(parse.here_strings.size(), 1u);
    // The here-string body, with its backticks expanded, is parsed as a script of its own. Its
    // single literal must decode to the folder, so a line break or "@ in a name cannot end the
    // here-string early.
    const auto cleanup = test::parse_powershell(parse.here_strings[0]);
    ASSERT_FALSE(cleanup.has_error);
    ASSERT_EQ(cleanup.literals.size(), 1u);
    EXPECT_EQ(cleanup.literals[0].decoded, dir);
  }
}

}  // namespace
}  // namespace calvex::setup_installer
