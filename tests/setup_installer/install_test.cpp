/*
 * Drives install_app end to end against a temporary tree, a scripted fake PowerShell and a
 * ProgramFiles variable pointing into that tree, for both payload sources: a DiskSearch over the
 * application build's folders and a CarriedPayload held in memory. Each test picks a folder and
 * shortcut flags and scripts the fake's behaviour with play. It then checks the returned folder
 * and program path or the error text, the single recorded PowerShell call with its arguments and
 * launcher script, and that the temporary launcher and payload folder are gone afterwards. Blank
 * folders are rejected before any file is written, and search or write failures stop before any
 * run.
 */
#include "setup_installer/install.hpp"

#include <gtest/gtest.h>

#include "platform/system.hpp"
#include "setup_installer/powershell.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;
using test::FakePowerShell;
using test::TempFolder;
using test::write_bytes;

// Wraps a fixed path as an ExePathSource, so install_app sees it as the running program; the
// lambda captures its own copy, so it outlives the argument.
ExePathSource exe_at(fs::path exe) {
  return [exe]() -> std::expected<fs::path, platform::Error> { return exe; };
}

// The application build's search over a temporary tree, the fake PowerShell on PATH, and
// ProgramFiles pointing into the tree.
class InstallRoutine : public testing::Test {
 protected:
  // Lays out the two files the disk search finds: the program under installer-payload and
  // install.ps1 under installer-scripts. SearchFailuresComeFirst deletes them again to reach the
  // search errors.
  InstallRoutine() {
    write_bytes(root_ / "app" / "installer-payload" / "calvex-desktop.exe", "the program");
    write_bytes(root_ / "app" / "installer-scripts" / "install.ps1", "# script");
  }
  PayloadSource disk() const {
    // The first source always answers an empty optional; the expected launcher values in
    // RunsTheLauncherFileAndAnswersTheTrimmedFolder show script and payload found under root_/app,
    // beside exe_.
    return DiskSearch{[] { return std::optional<fs::path>(); }, exe_at(exe_), root_ / "dev"};
  }
  std::expected<InstallResult, std::string> install(std::string dir, bool desktop = false, bool start_menu = false) {
    return install_app(disk(), exe_at(exe_), InstallOptions{desktop, start_menu, std::move(dir)});
  }
  // The name carries the process id, so the path is the same for every install call in one test
  // process; tests use it to check the file was removed or to block it with a folder.
  fs::path launcher() const { return ps_.temp() / ("calvex-install-" + std::to_string(platform::process_id()) + ".ps1"); }

  TempFolder root_;
  // Declared after root_ because members are built in declaration order. Tests may change it
  // before calling install, since install passes a fresh exe_at(exe_) each call.
  fs::path exe_ = root_ / "app" / "Calvex Desktop.exe";
  // Folders under root_/Program Files then count as machine-wide without touching the real system
  // folder, which MachineWideFolderRunsElevatedAndPassesTheSetupProgram relies on.
  test::ScopedEnv program_files_{"ProgramFiles", (root_ / "Program Files").string()};
  FakePowerShell ps_;
};

TEST_F(InstallRoutine, BlankFolderFailsBeforeAnythingIsWritten) {
  // White space alone, a multi-byte character included, counts as no folder, just like the empty
  // string.
  EXPECT_EQ(install(" \t\xE3\x80\x80\n").error(), "Installationsordner fehlt.");
  EXPECT_EQ(install("").error(), "Installationsordner fehlt.");
  EXPECT_TRUE(ps_.calls().empty());
  // The temp folder stays empty too: no launcher was ever written.
  EXPECT_TRUE(test::entries_of(ps_.temp()).empty());
}

TEST_F(InstallRoutine, RunsTheLauncherFileAndAnswersTheTrimmedFolder) {
  // Makes the fake create the target program, which install_app checks for after a zero exit code.
  ps_.play("CREATE", "DestExe");
  const std::string dir = (root_ / "Apps" / "Calvex").string();
  fs::create_directories(dir);
  // The folder is padded with blanks; the result must carry it trimmed, and the program path is
  // built from the trimmed folder with a forward slash.
  const auto result = install(" " + dir + " ", true, false);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->install_dir, dir);
  EXPECT_EQ(result->exe_path, dir + "/Calvex Desktop.exe");

  const auto calls = ps_.calls();
  ASSERT_EQ(calls.size(), 1u);
  // A folder outside ProgramFiles runs unelevated, handing the launcher path to -File.
  EXPECT_EQ(calls[0]["args"], nlohmann::json({"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass",
                                              "-File", launcher().string()}));
  EXPECT_FALSE(calls[0]["elevated"].get<bool>());
  // Script and payload come from the disk search, the version is 1.1.0, there is no setup program
  // because exe_ is not a setup name, and only the desktop shortcut is on; the folder is not
  // machine-wide.
  const LauncherValues expected{(root_ / "app" / "installer-scripts" / "install.ps1").string(),
                                (root_ / "app").string() + "/installer-payload/calvex-desktop.exe",
                                dir,
                                dir + "/Calvex Desktop.exe",
                                "1.1.0",
                                std::nullopt,
                                true,
                                false,
                                false};
  // The launcher text is written with a byte order mark in front.
  EXPECT_EQ(ps_.script_of(calls[0]), std::string(test::bom) + launcher_text(expected));
  // The launcher file is deleted once the run is over.
  EXPECT_FALSE(fs::exists(launcher()));
}

TEST_F(InstallRoutine, MachineWideFolderRunsElevatedAndPassesTheSetupProgram) {
  // A setup-named running program makes install_app pass its own path as -SetupExe.
  exe_ = root_ / "app" / "Calvex Desktop Setup.exe";
  ps_.play("CREATE", "DestExe");
  const std::string dir = (root_ / "Program Files" / "Calvex").string();
  fs::create_directories(dir);
  ASSERT_TRUE(install(dir, true, true).has_value());
  const auto calls = ps_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0]["elevated"].get<bool>());
  // Elevation swaps -File for -Command carrying elevation_command; the fake then records what
  // Start-Process would hand the elevated PowerShell.
  EXPECT_EQ(calls[0]["args"][5], "-Command");
  EXPECT_EQ(calls[0]["args"][6], elevation_command(launcher().string()));
  // What the elevated PowerShell receives once Start-Process has joined the list with blanks
  // and the command line is split again: the whole launcher path, blanks and all.
  ASSERT_NE(launcher().string().find(' '), std::string::npos);
  EXPECT_EQ(calls[0]["elevatedArgs"], nlohmann::json({"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy",
                                                      "Bypass", "-File", launcher().string()}));
  const std::string script = ps_.script_of(calls[0]);
  EXPECT_NE(script.find(" -Version '1.1.0' -SetupExe '" + exe_.string() +
                        "' -DesktopShortcut -StartMenu -MachineWide; if (-not $?) { exit 1 }; exit 0"),
            std::string::npos);
}

// The fake creates the target 200 ms after it exits, so install_app must wait for the program file
// rather than look once.
TEST_F(InstallRoutine, TargetAppearingLateStillCounts) {
  const std::string dir = (root_ / "Late").string();
  fs::create_directories(dir);
  ps_.play("CREATE", "DestExe");
  ps_.play("CREATE_DELAY_MS", "200");
  EXPECT_TRUE(install(dir).has_value());
}

TEST_F(InstallRoutine, MissingTargetAfterSuccessIsIncomplete) {
  const std::string dir = (root_ / "Nothing").string();
  // Without any play the fake exits 0, writes nothing and creates no target, so the message
  // carries the placeholder for empty output.
  EXPECT_EQ(install(dir).error(), "Installation unvollständig: " + dir + "/Calvex Desktop.exe fehlt. Ausgabe: (leer)");
  // Standard output is trimmed into the message, while the standard error written next is left
  // out.
  ps_.play("STDOUT", "\n  OK|x|y|1.1.0 \r\n");
  ps_.play("STDERR", "Warnung");
  EXPECT_EQ(install(dir).error(), "Installation unvollständig: " + dir + "/Calvex Desktop.exe fehlt. Ausgabe: OK|x|y|1.1.0");
}

TEST_F(InstallRoutine, NonZeroExitCodeGivesTheDetail) {
  // A non-zero exit takes the trimmed standard error as the detail, and the launcher is removed on
  // this path too.
  ps_.play("EXIT", "1");
  ps_.play("STDERR", "Payload fehlt: C:\\x\r\n");
  EXPECT_EQ(install((root_ / "A").string()).error(), "Installation fehlgeschlagen: Payload fehlt: C:\\x");
  EXPECT_FALSE(fs::exists(launcher()));
  // With both streams empty the fixed UAC text is the detail.
  ps_.play("STDERR", "");
  EXPECT_EQ(install((root_ / "A").string()).error(),
            "Installation fehlgeschlagen: UAC abgebrochen oder fehlende Admin-Rechte.");
}

TEST_F(InstallRoutine, MissingPowerShellIsReportedAndTheLauncherRemoved) {
  // With PowerShell off PATH the run cannot start; the runner's message comes back as is and the
  // launcher is still removed.
  test::ScopedEnv path("PATH", test::path_without_powershell());
  const auto result = install((root_ / "A").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("PowerShell fehlgeschlagen: ")) << result.error();
  EXPECT_TRUE(test::entries_of(ps_.temp()).empty());
}

TEST_F(InstallRoutine, UnwritableLauncherRunsNothing) {
  // Pointing TMPDIR at a missing folder makes writing the launcher fail. The error must carry a
  // detail after its prefix, and no PowerShell runs.
  test::ScopedEnv tmp("TMPDIR", (root_ / "no-such-folder").string());
  const auto result = install((root_ / "A").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Launcher: ")) << result.error();
  EXPECT_GT(result.error().size(), std::string("Launcher: ").size());
  EXPECT_TRUE(ps_.calls().empty());
}

TEST_F(InstallRoutine, AFolderAtTheLauncherNameIsLeftAlone) {
  // A folder at the launcher path blocks the launcher; install_app fails without deleting that
  // folder or its contents.
  write_bytes(launcher() / "keep.txt", "not ours");
  EXPECT_TRUE(install((root_ / "A").string()).error().starts_with("Launcher: "));
  EXPECT_EQ(test::read_bytes(launcher() / "keep.txt"), "not ours");
  EXPECT_TRUE(ps_.calls().empty());
}

TEST_F(InstallRoutine, SearchFailuresComeFirst) {
  // The missing script is reported first. With both files gone the program message wins, so the
  // program is looked for before the script.
  fs::remove_all(root_ / "app" / "installer-scripts");
  EXPECT_EQ(install((root_ / "A").string()).error(), "Installationsskript fehlt (install.ps1 neben Setup.exe).");
  fs::remove_all(root_ / "app" / "installer-payload");
  EXPECT_TRUE(install((root_ / "A").string()).error().starts_with("App-Datei „Calvex Desktop.exe“ nicht gefunden."));
  EXPECT_TRUE(ps_.calls().empty());
}

// The setup build: the carried blocks are written out, run, and the folder removed.
class CarriedInstall : public testing::Test {
 protected:
  // Uses carried_ as the payload source and a setup-named running program, with no shortcuts.
  std::expected<InstallResult, std::string> install(const std::string& dir) {
    return install_app(PayloadSource(carried_), exe_at(root_ / "Calvex Desktop Setup.exe"),
                       InstallOptions{false, false, dir});
  }
  // Folder the carried files are written into, named by process id like the launcher.
  fs::path payload_folder() const {
    return ps_.temp() / ("calvex-setup-payload-" + std::to_string(platform::process_id()));
  }

  // The head holds a NUL: its length comes from the literal, not from a count by hand.
  static constexpr char exe_head_[] = "MZ\0\x01\xFF program bytes";
  // About 100 KB of filler follows the head, so a copy that stops at the NUL or writes only part
  // of the data fails the byte comparison.
  std::string exe_bytes_ = std::string(exe_head_, sizeof exe_head_ - 1) + std::string(100000, '\x7F');
  CarriedPayload carried_{exe_bytes_, "# carried script\r\n"};
  TempFolder root_;
  test::ScopedEnv program_files_{"ProgramFiles", (root_ / "Program Files").string()};
  FakePowerShell ps_;
};

TEST_F(CarriedInstall, WritesTheCarriedFilesUnchangedAndRemovesThemAfterTheRun) {
  ps_.play("PLAY", "1");  // copies -Payload to -DestExe like install.ps1 would
  const std::string dir = (root_ / "Apps" / "Calvex").string();
  const auto result = install(dir);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The installed program must equal the carried bytes exactly, the NUL included.
  EXPECT_EQ(test::read_bytes(dir + "/Calvex Desktop.exe"), exe_bytes_);
  const auto calls = ps_.calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string launcher = ps_.script_of(calls[0]);
  // The launcher calls the written install.ps1 with the written program as -Payload, both inside
  // the payload folder.
  EXPECT_NE(launcher.find("& '" + (payload_folder() / "install.ps1").string() + "' -Payload '" +
                          (payload_folder() / "Calvex Desktop.exe").string() + "'"),
            std::string::npos);
  // The payload folder and the launcher are both gone after the run.
  EXPECT_FALSE(fs::exists(payload_folder()));
  EXPECT_TRUE(test::entries_of(ps_.temp()).empty());
}

// The payload folder is removed even when the run never starts.
TEST_F(CarriedInstall, PayloadFolderGoesAlsoWhenPowerShellIsMissing) {
  test::ScopedEnv path("PATH", test::path_without_powershell());
  EXPECT_TRUE(install((root_ / "A").string()).error().starts_with("PowerShell fehlgeschlagen: "));
  EXPECT_TRUE(test::entries_of(ps_.temp()).empty());
}

TEST_F(CarriedInstall, UnusablePayloadFolderFailsBeforeAnyRun) {
  // A file in its place makes creating the payload folder fail before anything is written.
  write_bytes(payload_folder(), "a file where the folder belongs");
  const auto result = install((root_ / "A").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Temp-Ordner: ")) << result.error();
  EXPECT_TRUE(ps_.calls().empty());
  fs::remove(payload_folder());
  fs::create_directories(payload_folder() / "Calvex Desktop.exe");  // the program file cannot be written
  EXPECT_TRUE(install((root_ / "A").string()).error().starts_with("Payload schreiben: "));
  fs::remove_all(payload_folder());
  // A folder named like the script blocks writing it, after the program file itself has been
  // written.
  fs::create_directories(payload_folder() / "install.ps1");
  EXPECT_TRUE(install((root_ / "A").string()).error().starts_with("install.ps1 schreiben: "));
  EXPECT_TRUE(ps_.calls().empty());
}

TEST_F(CarriedInstall, BlankFolderWritesNoPayload) {
  // A blank folder is rejected before the payload folder is created.
  EXPECT_EQ(install("   ").error(), "Installationsordner fehlt.");
  EXPECT_FALSE(fs::exists(payload_folder()));
}

}  // namespace
}  // namespace calvex::setup_installer
