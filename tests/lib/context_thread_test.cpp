// The context is built on its own 8 MiB thread from the assets handed in.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "lib/context_thread.hpp"

namespace calvex::lib {
namespace {

struct Seen {
  std::size_t stack = 0;
  std::string name;
  const void* assets_entries = nullptr;
};
// Filled by observing_builder on the build thread and read by the test after the build has
// returned.
Seen seen;

shell::AppContext observing_builder(shell::WebAssets assets) {
  pthread_attr_t attr;
  // pthread_getattr_np reads the calling thread's actual attributes, including its stack size.
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &seen.stack);
  pthread_attr_destroy(&attr);
  // Linux thread names hold at most 15 characters plus the terminating NUL, hence 16.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  // Kept to compare with the caller's entries buffer, which shows whether the builder saw the
  // caller's own asset storage.
  seen.assets_entries = assets.entries.data();
  return shell::build_app_context(assets);
}

shell::AppContext failing_builder(shell::WebAssets) {
  // Thrown on the build thread. The test expects this message back as a build error.
  throw std::runtime_error("called `Result::unwrap()` on an `Err` value: bad pattern");
}

TEST(ContextThread, BuildsTheContextOnAnEightMebibyteThreadFromTheAssetsGiven) {
  const auto assets = shell::embedded_web_assets();
  auto context = build_context_on_thread(assets, observing_builder);
  ASSERT_TRUE(context);
  // GE, not EQ, because the system may round the requested stack size up.
  EXPECT_GE(seen.stack, context_thread_stack_size);
  EXPECT_EQ(seen.name, "context-create");
  EXPECT_EQ(seen.assets_entries, assets.entries.data());
  EXPECT_EQ(context->configuration.app.windows.at(0).url.value, "index.html");
  EXPECT_TRUE(context->assets->contains("/index.html"));
}

TEST(ContextThread, AFailureOnTheThreadComesBackThroughTheJoin) {
  auto context = build_context_on_thread(shell::embedded_web_assets(), failing_builder);
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().kind, ContextThreadError::Kind::build);
  EXPECT_EQ(context.error().message, "called `Result::unwrap()` on an `Err` value: bad pattern");
}

// Set only at the end of slow_builder. The 50 ms sleep keeps it false while start returns.
std::atomic<bool> slow_build_finished = false;

shell::AppContext slow_builder(shell::WebAssets assets) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto context = shell::build_app_context(assets);
  slow_build_finished = true;
  return context;
}

TEST(ContextThread, RunsWhileTheCallerWorksAndIsJoinedWhenLeftUnjoined) {
  {
    auto building = ContextThread::start(shell::embedded_web_assets(), slow_builder);
    ASSERT_TRUE(building);
    EXPECT_FALSE(slow_build_finished);  // the start did not wait for the build
  }
  EXPECT_TRUE(slow_build_finished);  // nor did the end leave it running

  auto building = ContextThread::start(shell::embedded_web_assets());
  ASSERT_TRUE(building);
  // The first join gives the context. The test expects a second join to fail with Kind::build.
  ASSERT_TRUE(building->join());
  auto again = building->join();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ContextThreadError::Kind::build);
}

TEST(ContextThread, ThreadBodyFillsTheCallersRecord) {
  ContextResult result;
  // context_thread_main runs the thread body on the calling thread and returns the same record it
  // filled.
  ContextResult& returned = context_thread_main(result, shell::embedded_web_assets());
  EXPECT_EQ(&returned, &result);
  ASSERT_TRUE(result.context);
  EXPECT_EQ(result.context->package.version.to_string(), "1.1.0");
}

}  // namespace
}  // namespace calvex::lib
