/*
 * Runs queued jobs on worker threads that spawn starts on demand, up to max_threads_. Workers wait
 * on wake_, take jobs from the front of jobs_ under mutex_, and run each job with the lock
 * released.
 */
#include "shell/core/task_pool.hpp"

#include <cstdio>
#include <exception>

#include "shell/core/fatal.hpp"

namespace calvex::shell {

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::move_only_function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // A thread starts only when the queued jobs outnumber the idle workers: with idle 1 and jobs
    // 2, one starts. The new thread picks up a job itself, so it needs no notify.
    if (idle_ < jobs_.size() && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { work(); });
      return;
    }
  }
  wake_.notify_one();
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping with nothing left
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      const auto line = single_line(e.what()) + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
      std::fputs("unknown error in a blocking task\n", stderr);
    }
    lock.lock();
  }
}

}  // namespace calvex::shell
