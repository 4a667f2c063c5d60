// setup_install and setup_uninstall through the command handler, with the real routines and
// the fake PowerShell: they leave the calling thread, run one at a time in call order, and a
// job that fails ends only itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib/installer_routines.hpp"
#include "lib/sent_call.hpp"
#include "setup_installer/install.hpp"
#include "setup_installer/test_support.hpp"
#include "setup_installer/uninstall.hpp"
#include "shell/core/app_core.hpp"

namespace calvex::lib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using setup_installer::test::FakePowerShell;
using setup_installer::test::ScopedEnv;
using setup_installer::test::TempFolder;
using setup_installer::test::write_bytes;
using Kind = shell::InvokeResponse::Kind;

using Call = testing::SentCall;

// Fixture: each test gets a fresh temporary tree, a ProgramFiles variable that points inside it,
// the update URL variable given no value, a fake PowerShell, and an app whose managed routines run
// the real install and uninstall against that tree. Members are built in declaration order, so
// root_ exists before program_files_ builds its path from it.
class InstallerJobs : public ::testing::Test {
 protected:
  InstallerJobs() {
    // The payload and script are written before any command can be sent, so every install job
    // finds them under the tree's app folder.
    write_bytes(root_ / "app" / "installer-payload" / "calvex-desktop.exe", "the program");
    write_bytes(root_ / "app" / "installer-scripts" / "install.ps1", "# script");
    // The application build's routines, searching a temporary tree instead of the folder of
    // the test program.
    routines_ = std::make_shared<InstallerRoutines>(InstallerRoutines{
        [this](bool desktop_shortcut, bool start_menu, std::string install_dir) {
          // The exe path source always gives the same path inside the tree; no file is written
          // there.
          const setup_installer::ExePathSource exe = [this]() -> std::expected<fs::path, platform::Error> {
            return root_ / "app" / "Calvex Desktop.exe";
          };
          // The search gets a first source that always yields no path, the exe source above, and
          // root_/dev.
          const setup_installer::DiskSearch search{[] { return std::optional<fs::path>(); }, exe, root_ / "dev"};
          return setup_installer::install_app(setup_installer::PayloadSource(search), exe,
                                              {desktop_shortcut, start_menu, std::move(install_dir)});
        },
        [] { return setup_installer::uninstall_app(); }});
    // routines_ stays shared after registration: AFailedJobRejectsAndALaterCallStillWorks replaces
    // its members after construction and relies on the handler seeing the replacements.
    app_.manage(routines_);
  }

  // send_call runs the handler on this thread and returns at once; the reply arrives later through
  // the returned future.
  Call send(std::string command, nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
    return testing::send_call(app_, std::move(command), std::move(args));
  }

  // Both shortcut flags are off, so installDir is the only thing that differs between install
  // calls.
  Call install(const fs::path& dir) {
    return send("setup_install", {{"desktopShortcut", false}, {"startMenu", false}, {"installDir", dir.string()}});
  }

  // The fake's runs wait for this file (see CALVEX_FAKE_PS_WAIT_FOR).
  void hold_runs() { ps_.play("WAIT_FOR", (root_ / "go").string()); }
  void let_runs_go() { write_bytes(root_ / "go", ""); }

  // True once the fake has started `count` runs; gives up after a minute.
  bool runs_started(std::size_t count) const {
    // 6000 polls of 10 ms make the one-minute limit; false means fewer than `count` runs started
    // in that time.
    for (int i = 0; i < 6000; ++i) {
      if (ps_.calls().size() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  TempFolder root_;
  ScopedEnv program_files_{"ProgramFiles", (root_ / "Program Files").string()};
  ScopedEnv update_url_{"CALVEX_DESKTOP_UPDATE_URL", std::nullopt};
  FakePowerShell ps_;
  std::shared_ptr<InstallerRoutines> routines_;
  shell::AppHandle app_{std::make_shared<shell::AppCore>()};
};

TEST_F(InstallerJobs, InstallLeavesTheCallingThreadAndOtherCommandsAnswerMeanwhile) {
  ps_.play("PLAY", "1");
  hold_runs();
  const fs::path dir = root_ / "Apps" / "Calvex";
  // handled only says that the handler took the command; the reply cannot come yet because the
  // fake run is held.
  const Call pending = install(dir);
  ASSERT_TRUE(pending.handled);
  // Waiting for the run to start puts the job inside PowerShell before the next command goes out.
  ASSERT_TRUE(runs_started(1));
  // PowerShell is running and holds the install; the handler has long returned.
  const Call version = send("setup_package_version");
  ASSERT_TRUE(version.answered());
  // The version answers while the install is still open, so it is not queued behind the install
  // job.
  EXPECT_EQ(version.reply.get().json, "\"1.1.0\"");
  EXPECT_FALSE(pending.answered());

  let_runs_go();
  // await waits up to its 60-second default; an empty result means the job never answered.
  const auto reply = pending.await();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, Kind::resolved) << reply->json;
  // An ordered_json dumps keys in insertion order, so this also checks that exePath comes before
  // installDir.
  EXPECT_EQ(reply->json, nlohmann::ordered_json({{"exePath", (dir / "Calvex Desktop.exe").string()},
                                                 {"installDir", dir.string()}})
                             .dump());
}

TEST_F(InstallerJobs, UninstallLeavesTheCallingThread) {
  // Found in the default folder, so machine-wide: the run goes through the elevation command.
  const fs::path dir = root_ / "Program Files" / "Calvex";
  // A program file in the default folder is what makes the uninstall find an installation.
  write_bytes(dir / "Calvex Desktop.exe", "program");
  ps_.play("PLAY", "1");
  hold_runs();
  const Call pending = send("setup_uninstall");
  ASSERT_TRUE(pending.handled);
  ASSERT_TRUE(runs_started(1));
  EXPECT_EQ(send("setup_package_version").reply.get().json, "\"1.1.0\"");
  EXPECT_FALSE(pending.answered());
  let_runs_go();
  const auto reply = pending.await();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, Kind::resolved) << reply->json;
  // A successful uninstall resolves with JSON null.
  EXPECT_EQ(reply->json, "null");
  EXPECT_TRUE(ps_.calls().at(0)["elevated"].get<bool>());
  // The program file is gone only because the held run was let go and the job finished.
  EXPECT_FALSE(fs::exists(dir / "Calvex Desktop.exe"));
}

TEST_F(InstallerJobs, OverlappingCallsRunOneAtATimeInCallOrder) {
  // Both install jobs write the same launcher name; side by side, the second would replace
  // the first's launcher while its PowerShell runs.
  ps_.play("PLAY", "1");
  hold_runs();
  const fs::path a = root_ / "A";
  const fs::path b = root_ / "B";
  // This installed program gives the third call, an uninstall, something to remove.
  write_bytes(root_ / "Program Files" / "Calvex" / "Calvex Desktop.exe", "installed");
  const Call first = install(a);
  const Call second = install(b);
  // All three calls are sent while runs are held, so the jobs overlap in time.
  const Call third = send("setup_uninstall");
  // Only one started run is awaited: with jobs in series, the second cannot start while the first
  // is held.
  ASSERT_TRUE(runs_started(1));
  let_runs_go();
  for (const Call* call : {&first, &second, &third}) {
    const auto reply = call->await();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::resolved) << reply->json;
  }
  const auto calls = ps_.calls();
  ASSERT_EQ(calls.size(), 3u);
  // An empty concurrent field on every record is what this test takes to mean that no run
  // overlapped another.
  for (const auto& call : calls) EXPECT_TRUE(call["concurrent"].empty()) << call.dump();
  // The script order A, B, then the default folder shows that the jobs ran in call order.
  EXPECT_NE(ps_.script_of(calls[0]).find(" -InstallDir '" + a.string() + "'"), std::string::npos);
  EXPECT_NE(ps_.script_of(calls[1]).find(" -InstallDir '" + b.string() + "'"), std::string::npos);
  EXPECT_NE(ps_.script_of(calls[2]).find("$InstallDir = '" + (root_ / "Program Files" / "Calvex").string() + "'"),
            std::string::npos);
  // The first reply still names A, so the second job did not touch the first job's result.
  EXPECT_EQ(first.reply.get().json, nlohmann::ordered_json({{"exePath", (a / "Calvex Desktop.exe").string()},
                                                            {"installDir", a.string()}})
                                        .dump());
  EXPECT_TRUE(fs::exists(b / "Calvex Desktop.exe"));
}

TEST_F(InstallerJobs, AFailedJobRejectsAndALaterCallStillWorks) {
  ps_.play("PLAY", "1");
  // The real routines are copied before their members are replaced, so the wrappers can delegate
  // to them.
  const auto real = *routines_;
  int install_calls = 0;
  int uninstall_calls = 0;
  routines_->install = [&](bool desktop_shortcut, bool start_menu, std::string install_dir) {
    // The post-increment means only the first call sees 0 and throws; later calls delegate.
    if (install_calls++ == 0) throw std::runtime_error("disk went away");
    return real.install(desktop_shortcut, start_menu, std::move(install_dir));
  };
  routines_->uninstall = [&]() -> std::expected<void, std::string> {
    if (uninstall_calls++ == 0) throw std::logic_error("registry gone");
    return real.uninstall();
  };

  const auto failed = install(root_ / "A").await();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, Kind::rejected);
  // The thrown exception's text ends up inside the rejection text, after a fixed prefix.
  EXPECT_EQ(failed->json, nlohmann::ordered_json("Install-Task abgebrochen: the job ended with a fatal error: "
                                                 "disk went away")
                              .dump());
  // The same folder installs on the next call, so a job that threw did not stop the job queue.
  const auto later = install(root_ / "A").await();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->kind, Kind::resolved) << later->json;

  const auto failed_uninstall = send("setup_uninstall").await();
  ASSERT_TRUE(failed_uninstall);
  EXPECT_EQ(failed_uninstall->kind, Kind::rejected);
  EXPECT_TRUE(nlohmann::json::parse(failed_uninstall->json).get<std::string>().starts_with(
      "Uninstall-Task abgebrochen: "))
      << failed_uninstall->json;
  // Nothing is detected here (no registry, nothing in the default folder): the routine's own text.
  const auto later_uninstall = send("setup_uninstall").await();
  ASSERT_TRUE(later_uninstall);
  EXPECT_EQ(later_uninstall->json, nlohmann::ordered_json("Calvex Desktop ist nicht installiert.").dump());
  // Each wrapper ran exactly twice: the failed calls were not retried and no later call was
  // skipped.
  EXPECT_EQ(install_calls, 2);
  EXPECT_EQ(uninstall_calls, 2);
}

TEST_F(InstallerJobs, ArgumentErrorsStartNoProcess) {
  // Bodies with a string instead of a bool, a missing startMenu, a number as installDir, and a
  // missing installDir.
  const std::vector<nlohmann::ordered_json> bad{
      {{"desktopShortcut", "true"}, {"startMenu", false}, {"installDir", (root_ / "A").string()}},
      {{"desktopShortcut", true}, {"installDir", (root_ / "A").string()}},
      {{"desktopShortcut", true}, {"startMenu", true}, {"installDir", 5}},
      {{"desktopShortcut", true}, {"startMenu", true}},
  };
  for (const auto& args : bad) {
    const auto reply = send("setup_install", args).await();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::rejected);
    EXPECT_NE(reply->json.find("for command `setup_install`"), std::string::npos) << reply->json;
  }
  // No PowerShell run and no target folder: argument errors are rejected before any job starts.
  EXPECT_TRUE(ps_.calls().empty());
  EXPECT_FALSE(fs::exists(root_ / "A"));
}

}  // namespace
}  // namespace calvex::lib
