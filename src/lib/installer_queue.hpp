#pragma once
// Install and uninstall jobs run one at a time, in the order they were called. Both write
// their scripts (and the setup build its payload folder) under names made of the process id
// alone, so a second job beside the first would overwrite the files the first is running
// and install into the wrong folder. A waiting job holds no thread.

#include <deque>
#include <functional>
#include <mutex>

#include "shell/core/handle.hpp"

namespace calvex::lib {

class InstallerQueue {
 public:
  // Any thread. `job` runs on the blocking-task pool of `app` once every job queued before
  // it has ended.
  void enqueue(const shell::AppHandle& app, std::move_only_function<void()> job);

 private:
  void drain();

  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> jobs_;
  bool draining_ = false;
};

// The process's queue: the names it guards belong to the process.
InstallerQueue& installer_queue();

}  // namespace calvex::lib
