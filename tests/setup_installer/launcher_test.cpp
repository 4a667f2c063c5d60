/*
 * Pins the launcher text and the pieces it is built from. launcher_text renders LauncherValues as
 * one PowerShell line that calls install.ps1 with quoted paths and switches and ends in an exit
 * code. setup_exe_value decides from the running program's file name whether its path goes in as
 * -SetupExe, and elevation_command wraps a script path for an elevated Start-Process. The expected
 * strings are written out in full, so any change in order, spacing or quoting shows.
 */
#include <gtest/gtest.h>

#include "setup_installer/install.hpp"
#include "setup_installer/powershell.hpp"
#include "support/case_names.hpp"

namespace calvex::setup_installer {
namespace {

// Paths and version are fixed; only the three switches and the optional setup program vary between
// cases.
LauncherValues values(bool desktop, bool start_menu, bool machine_wide, std::optional<std::string> setup_exe) {
  return {"C:\\Temp\\p\\install.ps1", "C:\\Temp\\p\\Calvex Desktop.exe", "C:\\Apps\\Calvex",
          "C:\\Apps\\Calvex\\Calvex Desktop.exe", "1.1.0", std::move(setup_exe), desktop, start_menu,
          machine_wide};
}

// Every launcher begins by stopping on errors, then calls the script with payload, folder, target
// and version in this order.
constexpr std::string_view head =
    "$ErrorActionPreference='Stop'; & 'C:\\Temp\\p\\install.ps1' -Payload 'C:\\Temp\\p\\Calvex Desktop.exe' "
    "-InstallDir 'C:\\Apps\\Calvex' -DestExe 'C:\\Apps\\Calvex\\Calvex Desktop.exe' -Version '1.1.0'";
// A failed script call makes the launcher exit 1, otherwise 0.
constexpr std::string_view tail = "; if (-not $?) { exit 1 }; exit 0";

TEST(LauncherText, OptionCombinations) {
  const std::string h(head);
  const std::string t(tail);
  EXPECT_EQ(launcher_text(values(false, false, false, std::nullopt)), h + t);
  EXPECT_EQ(launcher_text(values(true, true, true, std::nullopt)), h + " -DesktopShortcut -StartMenu -MachineWide" + t);
  EXPECT_EQ(launcher_text(values(false, true, false, std::nullopt)), h + " -StartMenu" + t);
  EXPECT_EQ(launcher_text(values(true, false, true, std::nullopt)), h + " -DesktopShortcut -MachineWide" + t);
  // -SetupExe comes before the switches, and the switches that are on keep the order desktop,
  // start menu, machine-wide.
  EXPECT_EQ(launcher_text(values(true, true, true, "D:\\Calvex Desktop Setup.exe")),
            h + " -SetupExe 'D:\\Calvex Desktop Setup.exe' -DesktopShortcut -StartMenu -MachineWide" + t);
  EXPECT_EQ(launcher_text(values(false, false, false, "D:\\s.exe")), h + " -SetupExe 'D:\\s.exe'" + t);
}

TEST(LauncherText, ApostropheDoubledInInstallDirAndDestExe) {
  LauncherValues v = values(false, false, false, std::nullopt);
  v.install_dir = "C:\\Jo's Apps";
  v.dest_exe = "C:\\Jo's Apps\\Calvex Desktop.exe";
  const std::string text = launcher_text(v);
  // Each apostrophe is doubled inside the single-quoted literal, so it does not end the string
  // early.
  EXPECT_NE(text.find("-InstallDir 'C:\\Jo''s Apps' -DestExe 'C:\\Jo''s Apps\\Calvex Desktop.exe'"), std::string::npos);
}

struct SetupExeCase {
  std::string exe;
  std::optional<std::string> value;
};

void PrintTo(const SetupExeCase& c, std::ostream* os) {
  *os << case_names::shown(c.exe) << " -> " << case_names::shown(c.value);
}

class SetupExeRule : public testing::TestWithParam<SetupExeCase> {};

// The source captures exe by reference, which holds because setup_exe_value calls it within this
// test.
TEST_P(SetupExeRule, PassesTheRunningProgramOnlyForSetupNames) {
  const std::filesystem::path exe = GetParam().exe;
  const ExePathSource source = [&]() -> std::expected<std::filesystem::path, platform::Error> { return exe; };
  EXPECT_EQ(setup_exe_value(source), GetParam().value);
}

// Names containing setup in any case pass, and so does the hyphenated program name in any case.
// The blank-spaced program name, the name without .exe or with a further suffix, a non-ASCII
// look-alike and the root give no value. The value is the whole path unchanged, apostrophe
// included.
const std::vector<SetupExeCase> setup_exe_cases{
    {"/opt/x/Calvex Desktop Setup.exe", "/opt/x/Calvex Desktop Setup.exe"},
    {"/opt/x/CALVEX-DESKTOP.EXE", "/opt/x/CALVEX-DESKTOP.EXE"},
    {"/opt/x/calvex-desktop.exe", "/opt/x/calvex-desktop.exe"},
    {"/opt/x/MySetupTool.exe", "/opt/x/MySetupTool.exe"},
    {"/opt/x/calvex-desktop-setup", "/opt/x/calvex-desktop-setup"},
    {"/opt/it's/SETUP", "/opt/it's/SETUP"},
    {"/opt/x/Calvex Desktop.exe", std::nullopt},
    {"/opt/x/calvex-desktop", std::nullopt},
    {"/opt/x/calvex-desktop.exe.bak", std::nullopt},
    {"/opt/x/S\xC3\xA9tup.exe", std::nullopt},     // é is not e
#ifndef _WIN32  // Windows reads the byte 0xFF as "ÿ"; inexact Windows names are tested under Wine
    {"/opt/x/setup\xFF.exe", std::nullopt},        // not exact text
#endif
    {"/", std::nullopt}};

// Named by the file name alone: the folders are the same in every case.
INSTANTIATE_TEST_SUITE_P(Names, SetupExeRule, testing::ValuesIn(setup_exe_cases), [](const auto& info) {
  return case_names::case_name(info.index, std::filesystem::path(info.param.exe).filename().string());
});

TEST(SetupExeRule, NoValueWhenThePathCannotBeHad) {
  const ExePathSource failing = []() -> std::expected<std::filesystem::path, platform::Error> {
    return std::unexpected(platform::Error::plain("no exe"));
  };
  EXPECT_EQ(setup_exe_value(failing), std::nullopt);
}

// The path sits in double quotes inside the single-quoted literal, with its apostrophe doubled, so
// Start-Process keeps a path with blanks as one argument. A null process object becomes exit 1;
// otherwise its exit code is passed on.
TEST(ElevationCommand, WrapsTheScriptPathInDoubleQuotesInsideTheLiteral) {
  EXPECT_EQ(elevation_command("C:\\Users\\O'Neil\\AppData\\Local\\Temp\\calvex-install-42.ps1"),
            "$p = Start-Process -FilePath powershell.exe -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
            "-ArgumentList '-NoProfile','-WindowStyle','Hidden','-ExecutionPolicy','Bypass','-File',"
            "'\"C:\\Users\\O''Neil\\AppData\\Local\\Temp\\calvex-install-42.ps1\"'; if ($null -eq $p) { exit 1 }; "
            "exit $p.ExitCode");
  // The fixed options come first, then the given switch and its value.
  EXPECT_EQ(powershell_arguments("-File", "x.ps1"),
            (std::vector<std::string>{"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-File",
                                      "x.ps1"}));
}

}  // namespace
}  // namespace calvex::setup_installer
