// What the programs register before the build, on the real framework core with
// the generated context and a backend without a display: the plugins and their
// order, the set-up hook and the run-event hand-off to the local ERP starter.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host_app.hpp"
#include "lib/run.hpp"
#include "platform/process.hpp"
#include "shell/core/app_core.hpp"

namespace calvex::lib {
namespace {

using shell::testing::FakeRuntime;

// The application exactly as run() registers it.
struct RegisteredApp {
  // host_builder makes the same registrations as run(), built here on the fake runtime instead of
  // a display.
  RegisteredApp() {
    app.emplace(host_builder()
                    .build(shell::build_app_context(shell::embedded_web_assets()),
                           shell::testing::fake_factory(runtime))
                    .value());
  }
  std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
  std::optional<shell::App> app;
};

// Signal 0 only checks that the pid exists, and a zombie still counts as existing.
bool alive(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

TEST(HostRegistration, PluginsInTheProgramsOrder) {
  const shell::Builder builder = host_builder();
  std::vector<std::string> names;
  for (const auto& plugin : builder.plugins().plugins()) names.emplace_back(plugin->name());
  // The test expects the plugins in exactly this registration order.
  EXPECT_EQ(names, (std::vector<std::string>{"http", "opener", "fs", "dialog"}));
}

TEST(HostRegistration, SetupHookSendsTheThinClientStatusOnceTheWindowExists) {
  testing::ThinClientMode thin;
  RegisteredApp host;
  const auto handle = host.app->handle();
  handle.core().events.listen("main", "erp-boot", 1);
  bool window_before_status = false;
  // Runs once the fake loop has started. It records whether the main window exists by then, then
  // drains the queued work, which turns the status event into a script.
  host.runtime->script_after_start = [&](shell::RuntimeEvents&) {
    window_before_status = host.runtime->windows.size() == 1;
    host.runtime->drain();
  };
  std::move(*host.app).run(on_run_event);

  EXPECT_TRUE(window_before_status);
  ASSERT_EQ(host.runtime->scripts.size(), 1u);
  EXPECT_EQ(host.runtime->scripts[0].first, "main");
  EXPECT_NE(host.runtime->scripts[0].second.find("Thin client bereit"), std::string::npos);
}

TEST(HostRegistration, OnlyTheExitEndsTheServerTheProgramStarted) {
  testing::ThinClientMode thin;
  RegisteredApp host;
  const auto handle = host.app->handle();
  const std::vector<std::string> args{"60"};
  // A sleep of 60 seconds stands as the server. It outlives the test unless the exit ends it.
  auto server = platform::start_background_process("sleep", args, std::filesystem::temp_directory_path());
  ASSERT_TRUE(server) << server.error().message;
  const std::uint32_t pid = server->id();
  // Put into the sidecar's child slot as if the ERP starter had spawned it.
  handle.state<erp_sidecar::ErpSidecar>()->lock_child()->child = std::move(*server);

  bool alive_before_exit = false;
  host.runtime->script_after_start = [&](shell::RuntimeEvents& loop) {
    // Closing and destroying the window must leave the child alive; only the last_window_closed
    // exit is expected to end it.
    loop.window_event("main", shell::WindowEventKind::close_requested);
    loop.window_event("main", shell::WindowEventKind::destroyed);
    alive_before_exit = alive(pid);
    loop.last_window_closed();
  };
  const int code = std::move(*host.app).run(on_run_event);

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(alive_before_exit);
  // kill(pid, 0) fails only once the process has also been reaped, so this checks the wait as well
  // as the kill.
  EXPECT_FALSE(alive(pid)) << "ended and reaped at exit";
  const auto slot = handle.state<erp_sidecar::ErpSidecar>()->lock_child();
  // After the exit, the slot is marked handled and no longer holds the child.
  EXPECT_TRUE(slot->exit_handled);
  EXPECT_FALSE(slot->child.has_value());
}

}  // namespace
}  // namespace calvex::lib
