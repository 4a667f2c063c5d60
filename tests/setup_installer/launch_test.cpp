/*
 * Tests launch_exe, which starts a program file without arguments, and launch_setup, which prefers
 * the setup copy in the installation recorded in a fake registry over the one beside the running
 * program. The programs started are small shell scripts that write their argument count to a
 * marker file. The process runs on its own, so wait_for polls that marker before the test reads
 * it.
 */
#include "setup_installer/launch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "setup_installer/detection.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;
using test::write_bytes;

// A program that writes its argument count into `marker` (next to itself).
fs::path program_at(const fs::path& path) {
  // The marker is named after the program, so two programs in one test each get their own.
  const fs::path marker = path.parent_path() / (path.filename().string() + ".started");
  write_bytes(path, "#!/bin/sh\nprintf '%s' \"$#\" > '" + marker.string() + "'\n");
  // owner_all sets the execute bit so the script can be started.
  fs::permissions(path, fs::perms::owner_all);
  return marker;
}

std::string wait_for(const fs::path& marker) {
  // Polls up to 200 times at 25 ms, about 5 seconds. The shell creates the file before printf
  // writes, so an existing but empty marker is not yet the answer.
  for (int i = 0; i < 200 && (!fs::exists(marker) || fs::file_size(marker) == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // A marker that never appeared reads as not started, which fails any comparison with a count.
  return fs::exists(marker) ? test::read_bytes(marker) : std::string("not started");
}

ExePathSource exe_at(fs::path exe) {
  return [exe]() -> std::expected<fs::path, platform::Error> { return exe; };
}

class Launching : public testing::Test {
 protected:
  test::TempFolder root_;
  test::ScopedEnv program_files_{"ProgramFiles", (root_ / "Program Files").string()};
  test::FakeRegistry registry_;
};

TEST_F(Launching, LaunchExeStartsTheProgramWithoutArguments) {
  const fs::path marker = program_at(root_ / "Calvex Desktop.exe");
  ASSERT_TRUE(launch_exe((root_ / "Calvex Desktop.exe").string()).has_value());
  EXPECT_EQ(wait_for(marker), "0");
}

TEST_F(Launching, LaunchExeFailures) {
  // A folder, an empty path and a missing file all give the same not-found text; a file that
  // exists but cannot be started gets the start-failure prefix plus the system's detail.
  EXPECT_EQ(launch_exe(root_.path().string()).error(), "App-Datei nicht gefunden.");
  EXPECT_EQ(launch_exe("").error(), "App-Datei nicht gefunden.");
  EXPECT_EQ(launch_exe((root_ / "missing.exe").string()).error(), "App-Datei nicht gefunden.");
  write_bytes(root_ / "data.exe", "no program");
  const auto refused = launch_exe((root_ / "data.exe").string());
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("Start fehlgeschlagen: ")) << refused.error();
  EXPECT_GT(refused.error().size(), std::string("Start fehlgeschlagen: ").size());
}

TEST_F(Launching, InstalledSetupCopyWinsOverTheOneBesideTheProgram) {
  const fs::path installed = root_ / "Installed";
  write_bytes(installed / "Calvex Desktop.exe", "program");
  const fs::path installed_marker = program_at(installed / "Calvex Desktop Setup.exe");
  // InstallLocation under the uninstall key names the installed folder that launch_setup looks in
  // first.
  registry_.set_text(platform::RegistryHive::current_user, std::string(uninstall_key_path), "InstallLocation",
                     installed.string());
  const fs::path beside_marker = program_at(root_ / "app" / "Calvex Desktop Setup.exe");
  ASSERT_TRUE(launch_setup(registry_, exe_at(root_ / "app" / "Calvex Desktop.exe")).has_value());
  EXPECT_EQ(wait_for(installed_marker), "0");
  // The setup beside the program must not have run.
  EXPECT_FALSE(fs::exists(beside_marker));
}

TEST_F(Launching, SetupBesideTheProgramWhenTheInstallationHasNone) {
  // No registry entry, and the installation under ProgramFiles has a program but no setup copy, so
  // the copy beside the running program is used.
  write_bytes(root_ / "Program Files" / "Calvex" / "Calvex Desktop.exe", "program");  // no setup copy
  const fs::path marker = program_at(root_ / "app" / "Calvex Desktop Setup.exe");
  ASSERT_TRUE(launch_setup(registry_, exe_at(root_ / "app" / "Calvex Desktop.exe")).has_value());
  EXPECT_EQ(wait_for(marker), "0");
}

TEST_F(Launching, NoSetupAnywhere) {
  const std::string text = "Setup nicht gefunden. Bitte „Calvex Desktop Setup.exe“ erneut ausführen.";
  EXPECT_EQ(launch_setup(registry_, exe_at(root_ / "app" / "Calvex Desktop.exe")).error(), text);
  fs::create_directories(root_ / "app" / "Calvex Desktop Setup.exe");  // a folder is no setup program
  EXPECT_EQ(launch_setup(registry_, exe_at(root_ / "app" / "Calvex Desktop.exe")).error(), text);
  // A running-program path that cannot be had ends in the same not-found text.
  const ExePathSource failing = []() -> std::expected<fs::path, platform::Error> {
    return std::unexpected(platform::Error::plain("gone"));
  };
  EXPECT_EQ(launch_setup(registry_, failing).error(), text);
}

}  // namespace
}  // namespace calvex::setup_installer
