#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "shell/core/task_pool.hpp"

namespace calvex::shell {
namespace {

TEST(TaskPool, RunsJobsOffTheCallingThreadConcurrently) {
  TaskPool pool;
  // Two jobs that each wait for the other: they finish only when both run at once.
  std::latch both(2);
  std::promise<std::thread::id> first, second;
  pool.spawn([&] { both.arrive_and_wait(); first.set_value(std::this_thread::get_id()); });
  pool.spawn([&] { both.arrive_and_wait(); second.set_value(std::this_thread::get_id()); });
  EXPECT_NE(first.get_future().get(), std::this_thread::get_id());
  EXPECT_NE(second.get_future().get(), std::this_thread::get_id());
}

TEST(TaskPool, AFailingJobEndsOnlyItself) {
  std::atomic<int> done = 0;
  {
    TaskPool pool(1);
    pool.spawn([] { throw std::runtime_error("install task failed"); });
    for (int i = 0; i < 50; ++i) pool.spawn([&] { ++done; });
  }  // finishes the queue, then joins
  EXPECT_EQ(done, 50);
}

TEST(TaskPool, TakesMoveOnlyJobs) {
  TaskPool pool;
  std::promise<int> result;
  auto value = std::make_unique<int>(7);
  pool.spawn([value = std::move(value), &result] { result.set_value(*value); });
  EXPECT_EQ(result.get_future().get(), 7);
}

}  // namespace
}  // namespace calvex::shell
