/*
 * Tests uninstall_app against a fake registry and the fake powershell. The fixture records an
 * installation in a chosen hive and points ProgramFiles and the temporary folder at fresh folders;
 * each test then reads the recorded calls and the files left behind. uninstall_script_text and
 * here_string_value are also checked on their own, without a run.
 */
#include "setup_installer/uninstall.hpp"

#include <gtest/gtest.h>

#include "platform/system.hpp"
#include "setup_installer/detection.hpp"
#include "setup_installer/powershell.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using test::write_bytes;

// Members are built in declaration order: program_files_ needs root_, and script() builds its path
// from ps_'s temporary folder.
class UninstallRoutine : public testing::Test {
 protected:
  // An installation here is a program file in the folder plus an InstallLocation value under
  // uninstall_key_path in the given hive; the folder is returned as text for building expected
  // values.
  std::string install_at(const fs::path& folder, RegistryHive hive) {
    write_bytes(folder / "Calvex Desktop.exe", "program");
    registry_.set_text(hive, std::string(uninstall_key_path), "InstallLocation", folder.string());
    return folder.string();
  }
  // The path the routine is expected to use: calvex-uninstall-<process id>.ps1 in the fake's
  // temporary folder.
  fs::path script() const { return ps_.temp() / ("calvex-uninstall-" + std::to_string(platform::process_id()) + ".ps1"); }

  test::TempFolder root_;
  test::ScopedEnv program_files_{"ProgramFiles", (root_ / "Program Files").string()};
  test::FakeRegistry registry_;
  test::FakePowerShell ps_;
};

TEST_F(UninstallRoutine, NothingInstalledWritesNothing) {
  // With no registry record there must be no powershell call and no file left in the temporary
  // folder.
  EXPECT_EQ(uninstall_app(registry_).error(), "Calvex Desktop ist nicht installiert.");
  EXPECT_TRUE(ps_.calls().empty());
  EXPECT_TRUE(test::entries_of(ps_.temp()).empty());
}

TEST_F(UninstallRoutine, PerUserRunWritesTheFilledTemplateWithAByteOrderMark) {
  const std::string dir = install_at(root_ / "User's Calvex", RegistryHive::current_user);
  ASSERT_TRUE(uninstall_app(registry_).has_value());
  const auto calls = ps_.calls();
  ASSERT_EQ(calls.size(), 1u);
  // A per-user install outside ProgramFiles runs powershell directly, with -File and the script
  // path as the last argument.
  EXPECT_EQ(calls[0]["args"], nlohmann::json({"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass",
                                              "-File", script().string()}));
  // The written script is the filled template preceded by the UTF-8 byte order mark, and the exe
  // path expected in it is the folder text plus "/Calvex Desktop.exe".
  EXPECT_EQ(ps_.script_of(calls[0]), std::string(test::bom) + uninstall_script_text(dir, dir + "/Calvex Desktop.exe"));
  // The script file is removed after the run.
  EXPECT_FALSE(fs::exists(script()));
}

TEST_F(UninstallRoutine, FolderUnderProgramFilesRunsElevatedEvenWhenFoundPerUser) {
  install_at(root_ / "Program Files" / "Calvex", RegistryHive::current_user);
  ASSERT_TRUE(uninstall_app(registry_).has_value());
  const auto calls = ps_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0]["elevated"].get<bool>());
  // Argument 6, the seventh, carries the elevation command for the script path instead of the
  // plain path.
  EXPECT_EQ(calls[0]["args"][6], elevation_command(script().string()));
}

TEST_F(UninstallRoutine, ElevatedPowerShellGetsTheWholeScriptPath) {
  // The temporary folder holds a blank; Start-Process joins its argument list with blanks
  // and the elevated PowerShell splits the line again.
  ASSERT_NE(ps_.temp().string().find(' '), std::string::npos);
  // The fake records in elevatedArgs the arguments the elevated powershell receives; the script
  // path must arrive as one argument despite its blank.
  install_at(root_ / "Program Files" / "Calvex", RegistryHive::local_machine);
  ASSERT_TRUE(uninstall_app(registry_).has_value());
  EXPECT_EQ(ps_.calls().at(0)["elevatedArgs"],
            nlohmann::json({"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-File",
                            script().string()}));
}

TEST_F(UninstallRoutine, CleanUpRemovesAFolderWithBlanksQuotesAndDollarSigns) {
  // A folder name with blanks, an apostrophe, $env:TEMP, a backtick and a non-ASCII letter.
  const fs::path dir = root_ / "Max Mustermann's $env:TEMP `a âx";
  install_at(dir, RegistryHive::current_user);
  write_bytes(dir / "Calvex Desktop Setup.exe", "setup");
  ps_.play("PLAY", "1");
  ps_.play("CLEANUP", "1");  // the clean-up script is written into the temporary folder, which holds a blank
  ASSERT_TRUE(uninstall_app(registry_).has_value());
  EXPECT_FALSE(fs::exists(dir));
  // Only the install folder goes; its parent stays.
  EXPECT_TRUE(fs::exists(root_.path()));
  // The uninstall script is gone, and the clean-up script removed itself.
  EXPECT_TRUE(test::entries_of(ps_.temp()).empty());
}

TEST_F(UninstallRoutine, AFolderAtTheScriptNameIsLeftAlone) {
  install_at(root_ / "A", RegistryHive::current_user);
  write_bytes(script() / "keep.txt", "not ours");
  // A folder already standing at the script path makes the write fail with a Temp-Uninstall error,
  // and that folder and its file stay as they were.
  EXPECT_TRUE(uninstall_app(registry_).error().starts_with("Temp-Uninstall: "));
  EXPECT_EQ(test::read_bytes(script() / "keep.txt"), "not ours");
  EXPECT_TRUE(ps_.calls().empty());
}

TEST_F(UninstallRoutine, MachineWideRecordRunsElevated) {
  install_at(root_ / "Elsewhere", RegistryHive::local_machine);
  ASSERT_TRUE(uninstall_app(registry_).has_value());
  EXPECT_TRUE(ps_.calls().at(0)["elevated"].get<bool>());
}

// The overrides pile up within this test, so EXIT is still 1 when STDOUT is added, and each failed
// run must still remove the script.
TEST_F(UninstallRoutine, FailuresOfTheRun) {
  install_at(root_ / "A", RegistryHive::current_user);
  // Exit code 1 with no output gives the fixed UAC message.
  ps_.play("EXIT", "1");
  EXPECT_EQ(uninstall_app(registry_).error(), "Deinstallation fehlgeschlagen: UAC abgebrochen oder fehlende Admin-Rechte.");
  // With output present, that text without its trailing newline follows the prefix instead.
  ps_.play("STDOUT", "Zugriff verweigert\n");
  EXPECT_EQ(uninstall_app(registry_).error(), "Deinstallation fehlgeschlagen: Zugriff verweigert");
  EXPECT_FALSE(fs::exists(script()));
  // With no powershell on PATH, starting it fails and the error carries the PowerShell prefix.
  test::ScopedEnv path("PATH", test::path_without_powershell());
  EXPECT_TRUE(uninstall_app(registry_).error().starts_with("PowerShell fehlgeschlagen: "));
  EXPECT_FALSE(fs::exists(script()));
}

TEST_F(UninstallRoutine, UnwritableScriptRunsNothing) {
  install_at(root_ / "A", RegistryHive::current_user);
  // A TMPDIR that does not exist means the script cannot be written, so nothing is run.
  test::ScopedEnv tmp("TMPDIR", (root_ / "missing").string());
  EXPECT_TRUE(uninstall_app(registry_).error().starts_with("Temp-Uninstall: "));
  EXPECT_TRUE(ps_.calls().empty());
}

TEST_F(UninstallRoutine, AfterAPlayedRunNothingIsInstalledAndSetupCopiesStay) {
  const fs::path dir = root_ / "A";
  install_at(dir, RegistryHive::current_user);
  write_bytes(dir / "Calvex Desktop Setup.exe", "setup");
  write_bytes(dir / "other-SETUP.EXE", "setup");
  write_bytes(dir / "version.txt", "1.1.0");
  ps_.play("PLAY", "1");
  ASSERT_TRUE(uninstall_app(registry_).has_value());
  // Only the two setup copies remain, including other-SETUP.EXE with its name in a different case.
  EXPECT_EQ(test::entries_of(dir), (std::vector<fs::path>{dir / "Calvex Desktop Setup.exe", dir / "other-SETUP.EXE"}));
  // probe_install_dir no longer recognises the folder as an installation.
  EXPECT_FALSE(probe_install_dir(dir.string(), false, std::nullopt).has_value());
}

TEST(UninstallScript, ApostropheDoubledInAllThreePlaces) {
  const std::string text = uninstall_script_text("C:\\Jo's", "C:\\Jo's\\Calvex Desktop.exe");
  // All three places are doubled: the $InstallDir line, the $DestExe line and the Remove-Item
  // path.
  EXPECT_NE(text.find("\n$InstallDir = 'C:\\Jo''s'\n$DestExe = 'C:\\Jo''s\\Calvex Desktop.exe'\n"), std::string::npos);
  EXPECT_NE(text.find("Remove-Item -LiteralPath 'C:\\Jo''s' -Recurse -Force"), std::string::npos);
  EXPECT_TRUE(text.starts_with("\n$ErrorActionPreference = 'SilentlyContinue'\n"));
  // The template uses LF only, 29 of them, and begins with a newline.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 29);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // The clean-up script keeps non-ASCII folder names (C:\Users\Jürgen\...) intact.
  EXPECT_NE(text.find("Set-Content -LiteralPath $cleanup -Value $cleanupText -Encoding UTF8\n"), std::string::npos);
}

TEST(UninstallScript, HereStringValueEscapesForTheExpansion) {
  // $ and backtick each get a backtick in front, so C:\a$b`c becomes C:\a`$b``c.
  EXPECT_EQ(here_string_value("C:\\a$b`c"), "C:\\a`$b``c");
  EXPECT_EQ(here_string_value("it's"), "it''s");
  // CR and LF become `r and `n, so the value stays on a single line of the here-string.
  EXPECT_EQ(here_string_value("x\r\n\"@\n"), "x`r`n\"@`n");
  // The typographic U+2019 is doubled, while the typographic double quote before the @ is left as
  // it is.
  EXPECT_EQ(here_string_value("\xE2\x80\x9C@\xE2\x80\x99"), "\xE2\x80\x9C@\xE2\x80\x99\xE2\x80\x99");
  // A value that holds "{}" is inserted once and not filled again.
  const std::string text = uninstall_script_text("C:\\{}", "C:\\{}\\Calvex Desktop.exe");
  EXPECT_NE(text.find("$InstallDir = 'C:\\{}'\n$DestExe = 'C:\\{}\\Calvex Desktop.exe'"), std::string::npos);
  EXPECT_NE(text.find("-LiteralPath 'C:\\{}' -Recurse"), std::string::npos);
}

}  // namespace
}  // namespace calvex::setup_installer
