#pragma once
// The blocking-task pool: long-running command bodies (install, uninstall) run
// here so the main loop stays free. Threads are started as jobs arrive and
// kept for later jobs; a job never waits for a busy thread while the pool may
// still grow.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace calvex::shell {

class TaskPool {
 public:
  explicit TaskPool(std::size_t max_threads = 64) : max_threads_(max_threads) {}
  ~TaskPool();  // finishes the queued jobs, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Any thread. An exception escaping a job ends only that job; its message
  // goes to standard error.
  void spawn(std::move_only_function<void()> job);

 private:
  void work();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace calvex::shell
