#include "lib/installer_queue.hpp"

#include <cstdio>
#include <exception>

namespace calvex::lib {

void InstallerQueue::enqueue(const shell::AppHandle& app, std::move_only_function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (draining_) return;
    draining_ = true;
  }
  // The drain holds only the queue, never the application: its pool may be the last owner.
  app.spawn_blocking([this] { drain(); });
}

void InstallerQueue::drain() {
  while (true) {
    std::move_only_function<void()> job;
    {
      const std::lock_guard lock(mutex_);
      if (jobs_.empty()) {
        draining_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job that throws has ended; the ones behind it still run.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "installer job ended with an error: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "installer job ended with an error\n");
    }
  }
}

InstallerQueue& installer_queue() {
  // Never destroyed: a job may still be running while the process ends.
  static auto* const queue = new InstallerQueue;
  return *queue;
}

}  // namespace calvex::lib
