// Jobs of one key run one at a time in the order they were queued, beside the
// jobs of other keys; one that throws ends alone.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/core/builder.hpp"
#include "shell/core/ordered_jobs.hpp"
#include "shell/plugins/core_plugins.hpp"
#include "shell/support/fake_runtime.hpp"

namespace calvex::shell {
namespace {

class OrderedJobsOnThePool : public ::testing::Test {
 protected:
  App app = default_builder().build(AppContext{}, testing::fake_factory(std::make_shared<testing::FakeRuntime>())).value();
  AppHandle handle = app.handle();

  std::mutex mutex;
  std::vector<std::string> ran;
  void record(std::string what) {
    const std::lock_guard lock(mutex);
    ran.push_back(std::move(what));
  }
  std::vector<std::string> taken() {
    const std::lock_guard lock(mutex);
    return ran;
  }
};

TEST_F(OrderedJobsOnThePool, ALineWaitsForItsHeadWhileOtherLinesRun) {
  auto jobs = std::make_shared<OrderedJobs<std::string>>("test job");
  std::promise<void> release_head;
  std::promise<void> others_done, line_done;
  jobs->run(handle, "a", [&, go = release_head.get_future()]() mutable {
    go.wait();
    record("a1");
  });
  jobs->run(handle, "a", [&] { record("a2"); });
  jobs->run(handle, "a", [&] {
    record("a3");
    line_done.set_value();
  });
  jobs->run(handle, "b", [&] {
    record("b1");
    others_done.set_value();
  });
  others_done.get_future().wait();
  EXPECT_EQ(taken(), (std::vector<std::string>{"b1"})) << "a's later jobs wait for its head";
  release_head.set_value();
  line_done.get_future().wait();
  EXPECT_EQ(taken(), (std::vector<std::string>{"b1", "a1", "a2", "a3"}));

  // The line, drained and gone, starts afresh for the next job of its key.
  std::promise<void> again;
  jobs->run(handle, "a", [&] {
    record("a4");
    again.set_value();
  });
  again.get_future().wait();
  EXPECT_EQ(taken().back(), "a4");
}

TEST_F(OrderedJobsOnThePool, AFailingJobEndsAloneAndSaysSo) {
  auto jobs = std::make_shared<OrderedJobs<>>("test job");
  std::promise<void> done;
  ::testing::internal::CaptureStderr();
  jobs->run(handle, [] { throw std::runtime_error("disk full\nsecond line"); });
  jobs->run(handle, [] { throw 7; });
  jobs->run(handle, [&] {
    record("after");
    done.set_value();
  });
  done.get_future().wait();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(taken(), (std::vector<std::string>{"after"}));
  EXPECT_NE(said.find("test job ended with an error: disk full"), std::string::npos) << said;
  EXPECT_EQ(said.find("\nsecond line"), std::string::npos) << "one line per failure: " << said;
  EXPECT_NE(said.find("test job ended with an error\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace calvex::shell
