// The run: windows before the set-up hook, plugins initialised in order, and
// one way out with the exit event seen exactly once.
#include <gtest/gtest.h>

#include "shell/support/fake_runtime.hpp"
#include "shell/support/context_generated.hpp"
#include "shell/ipc/invocation.hpp"

namespace calvex::shell {
namespace {

using testing::FakeRuntime;

class RecordingPlugin final : public Plugin {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>& log, bool fail = false)
      : name_(std::move(name)), log_(log), fail_(fail) {}
  std::string_view name() const override { return name_; }
  const CommandTable& commands() const override { return commands_; }
  std::expected<void, std::string> initialize(const AppHandle&) override {
    log_.push_back(name_);
    if (fail_) return std::unexpected(name_ + " failed");
    return {};
  }
  std::string page_script() const override { return "/*" + name_ + "*/"; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool fail_;
  CommandTable commands_;
};

std::string kind_name(const RunEvent& e) {
  switch (e.kind) {
    case RunEvent::Kind::ready:
      return "ready";
    case RunEvent::Kind::window_event:
      return "window:" + e.label;
    case RunEvent::Kind::exit_requested:
      return "exit_requested";
    case RunEvent::Kind::exit:
      return "exit";
  }
  return "?";
}

TEST(AppBuild, PluginsInitialiseInRegistrationOrderAndTheFirstFailureStops) {
  std::vector<std::string> log;
  Builder builder = default_builder();
  builder.plugin(std::make_unique<RecordingPlugin>("http", log))
      .plugin(std::make_unique<RecordingPlugin>("opener", log))
      .plugin(std::make_unique<RecordingPlugin>("fs", log, true))
      .plugin(std::make_unique<RecordingPlugin>("dialog", log));
  auto built = std::move(builder).build(testing::app_context(),
                                        testing::fake_factory(std::make_shared<FakeRuntime>()));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "fs failed");
  EXPECT_EQ(log, (std::vector<std::string>{"http", "opener", "fs"}));
}

TEST(AppBuild, RegisteringANameAgainMovesItToTheEnd) {
  std::vector<std::string> log;
  Builder builder = default_builder();
  builder.plugin(std::make_unique<RecordingPlugin>("http", log))
      .plugin(std::make_unique<RecordingPlugin>("opener", log))
      .plugin(std::make_unique<RecordingPlugin>("http", log));
  auto app = std::move(builder).build(testing::app_context(),
                                      testing::fake_factory(std::make_shared<FakeRuntime>()));
  ASSERT_TRUE(app);
  EXPECT_EQ(log, (std::vector<std::string>{"opener", "http"}));
  EXPECT_EQ(app->handle().core().page_script, "/*opener*/\n/*http*/\n");
}

TEST(AppRun, WindowExistsBeforeSetupHookAndExitIsSeenOnce) {
  auto runtime = std::make_shared<FakeRuntime>();
  std::vector<std::string> events;
  bool window_at_setup = false;
  Builder builder = default_builder();
  builder.setup([&](App& app) -> std::expected<void, std::string> {
    window_at_setup = app.handle().window("main") != nullptr;
    events.push_back("setup");
    return {};
  });
  runtime->script_after_start = [](RuntimeEvents& loop) {
    loop.window_event("main", WindowEventKind::close_requested);
    loop.window_event("main", WindowEventKind::destroyed);
    loop.last_window_closed();
    loop.exit_signal();          // a late Ctrl+C
    loop.last_window_closed();   // and a second report
  };
  auto app = std::move(builder).build(testing::app_context(), testing::fake_factory(runtime)).value();
  const int code = std::move(app).run([&](const AppHandle&, const RunEvent& e) { events.push_back(kind_name(e)); });

  EXPECT_TRUE(window_at_setup);
  EXPECT_EQ(events, (std::vector<std::string>{"setup", "ready", "window:main", "window:main",
                                              "exit_requested", "exit"}));
  EXPECT_EQ(runtime->quits, 1);
  EXPECT_EQ(code, 0);
}

TEST(AppRun, ExitFromAnotherThreadGoesThroughTheLoop) {
  auto runtime = std::make_shared<FakeRuntime>();
  int exits = 0;
  auto app = default_builder().build(testing::app_context(), testing::fake_factory(runtime)).value();
  const AppHandle handle = app.handle();
  runtime->script_after_start = [&](RuntimeEvents&) {
    std::thread([handle] { handle.exit(3); }).join();
    EXPECT_EQ(exits, 0);
    runtime->drain();
  };
  const int code = std::move(app).run([&](const AppHandle&, const RunEvent& e) {
    if (e.kind == RunEvent::Kind::exit) ++exits;
  });
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(code, 3);
}

TEST(AppRun, WindowCreationFailureIsFatalBeforeTheSetupHook) {
  EXPECT_EXIT(
      {
        auto runtime = std::make_shared<FakeRuntime>();
        runtime->fail_window_creation = true;
        Builder builder = default_builder();
        builder.setup([](App&) -> std::expected<void, std::string> {
          std::fputs("setup ran\n", stderr);
          return {};
        });
        auto app = std::move(builder).build(testing::app_context(), testing::fake_factory(runtime)).value();
        std::move(app).run([](const AppHandle&, const RunEvent&) {});
      },
      ::testing::ExitedWithCode(101), "^Failed to setup app: no display\n$");
}

}  // namespace
}  // namespace calvex::shell
