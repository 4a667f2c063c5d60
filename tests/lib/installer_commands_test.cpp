// The nine installer commands through the command handler, headless: the calls' replies
// are collected instead of going to a page.
#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

#include "lib/installer_tasks.hpp"
#include "lib/sent_call.hpp"
#include "shell/core/app_core.hpp"

namespace calvex::lib {
namespace {

namespace fs = std::filesystem;

using testing::Reply;

// Each test gets a folder named by process id, with ProgramFiles pointed inside it so that default
// install paths land there.
class InstallerCommands : public ::testing::Test {
 protected:
  InstallerCommands() {
    root_ = fs::temp_directory_path() / ("calvex-lib-inst-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    ::setenv("ProgramFiles", (root_ / "Program Files").c_str(), 1);
    ::unsetenv("CALVEX_DESKTOP_UPDATE_URL");
  }
  // Everything written under root_ is removed, and errors are ignored so the destructor does not
  // throw.
  ~InstallerCommands() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Sends one call and waits for its reply (from this thread or a pool job).
  std::pair<bool, Reply> call(std::string command, nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
    const auto sent = testing::send_call(app_, std::move(command), std::move(args));
    // A call the handler does not take gets no reply, so there is nothing to wait for.
    if (!sent.handled) return {false, {}};
    // A reply that does not come within 30 seconds becomes a default Reply, which fails the
    // comparisons instead of hanging the test.
    return {true, sent.await(std::chrono::seconds(30)).value_or(Reply{})};
  }

  void expect_rejected(const std::pair<bool, Reply>& result, const std::string& text) {
    EXPECT_TRUE(result.first);
    EXPECT_EQ(result.second.kind, shell::InvokeResponse::Kind::rejected);
    // Rejections carry their message as a JSON string, so the expected text is dumped with its
    // quotes and escapes.
    EXPECT_EQ(result.second.json, nlohmann::ordered_json(text).dump());
  }

  fs::path root_;
  // A bare AppCore, with no plugins and no window, is enough for the installer commands.
  shell::AppHandle app_{std::make_shared<shell::AppCore>()};
};

TEST_F(InstallerCommands, SynchronousRecords) {
  auto [handled, reply] = call("setup_detect_install");
  EXPECT_TRUE(handled);
  // Nothing is installed under root_, so each detected field is null or false.
  EXPECT_EQ(reply.json,
            R"({"installed":false,"installDir":null,"version":null,"exePath":null,"setupPath":null,"machineWide":false})");
  EXPECT_EQ(call("setup_cli_mode").second.json, R"({"uninstall":false,"maintain":false})");
  // The unknown argument is ignored. The default folder is ProgramFiles followed by Calvex.
  EXPECT_EQ(call("setup_default_install_dir", {{"ignored", 1}}).second.json,
            nlohmann::ordered_json((root_ / "Program Files" / "Calvex").string()).dump());
  EXPECT_EQ(call("setup_check_update").second.json,
            R"({"current":"1.1.0","available":"1.1.0","updateAvailable":false,"source":"package"})");
  // Key order is checked too, because ordered_json keeps the order of the reply.
  const auto boot = nlohmann::ordered_json::parse(call("setup_boot_state").second.json);
  std::vector<std::string> keys;
  for (const auto& item : boot.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"defaultInstallDir", "packageVersion", "cli", "installed", "update"}));
  EXPECT_TRUE(boot["cli"].is_object());
}

TEST_F(InstallerCommands, SetupLaunchArguments) {
  // A number where a string is expected is rejected while the arguments are read, with a message
  // naming both the argument and the command.
  expect_rejected(call("setup_launch", {{"exePath", 5}}),
                  "invalid args `exePath` for command `setup_launch`: invalid type: number `5`, expected a string");
  const auto missing = call("setup_launch");
  EXPECT_EQ(missing.second.kind, shell::InvokeResponse::Kind::rejected);
  EXPECT_NE(missing.second.json.find("setup_launch"), std::string::npos);
  EXPECT_NE(missing.second.json.find("exePath"), std::string::npos);
  // root_ exists but is a folder, and the launch rejects it as app file not found. The extra
  // argument is ignored rather than rejected.
  expect_rejected(call("setup_launch", {{"exePath", root_.string()}, {"extra", true}}), "App-Datei nicht gefunden.");
  expect_rejected(call("setup_launch_setup"),
                  "Setup nicht gefunden. Bitte „Calvex Desktop Setup.exe“ erneut ausführen.");
}

TEST_F(InstallerCommands, NamesMatchExactly) {
  // A different case, a trailing blank or a longer name is not matched, so the handler does not
  // take the call.
  EXPECT_FALSE(call("Setup_launch").first);
  EXPECT_FALSE(call("setup_launch ").first);
  EXPECT_FALSE(call("setup_installs").first);
}

TEST_F(InstallerCommands, InstallArgumentsAreReadInTheTask) {
  // The string "true" is not accepted where a boolean is expected.
  expect_rejected(call("setup_install", {{"desktopShortcut", "true"}, {"startMenu", false}, {"installDir", "x"}}),
                  "invalid args `desktopShortcut` for command `setup_install`: invalid type: string \"true\", "
                  "expected a boolean");
  const auto missing = call("setup_install", {{"desktopShortcut", true}, {"installDir", "x"}});
  EXPECT_EQ(missing.second.kind, shell::InvokeResponse::Kind::rejected);
  EXPECT_NE(missing.second.json.find("startMenu"), std::string::npos);
  // With the types right, an install folder of only blanks counts as missing.
  expect_rejected(call("setup_install", {{"desktopShortcut", true}, {"startMenu", true}, {"installDir", "  "}}),
                  "Installationsordner fehlt.");
}

TEST_F(InstallerCommands, UninstallWithNothingInstalled) {
  expect_rejected(call("setup_uninstall"), "Calvex Desktop ist nicht installiert.");
}

// An exception thrown inside a job comes back as an error carrying the given prefix. The next job
// still returns its value, so one failure does not stop later jobs.
TEST(InstallerJob, FatalErrorEndsOnlyTheJob) {
  const auto failed = run_installer_job(
      []() -> std::expected<int, std::string> { throw std::runtime_error("erp child lock"); },
      "Install-Task abgebrochen: ");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Install-Task abgebrochen: the job ended with a fatal error: erp child lock");
  const auto later = run_installer_job([]() -> std::expected<int, std::string> { return 7; }, "x");
  EXPECT_EQ(later, 7);
}

}  // namespace
}  // namespace calvex::lib
