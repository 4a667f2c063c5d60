#pragma once
// Jobs on the blocking-task pool that must not overlap run one after another,
// in the order they were queued: one line per key, lines of different keys
// side by side. A waiting job holds no thread. A job that throws ends alone
// (what it threw goes to standard error); the jobs behind it still run.
// Any thread.

#include <deque>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "shell/core/handle.hpp"

namespace calvex::shell {

// Runs `job`; what escapes it is reported on standard error as `what`'s failure.
void run_reporting_failure(std::move_only_function<void()>& job, std::string_view what) noexcept;

template <typename Key = std::monostate>
class OrderedJobs : public std::enable_shared_from_this<OrderedJobs<Key>> {
 public:
  using Job = std::move_only_function<void()>;

  // `what` names a job in the line a failing one leaves on standard error.
  explicit OrderedJobs(std::string what) : what_(std::move(what)) {}

  // `job` runs on the pool of `app` once every job queued before it under `key` has ended.
  void run(const AppHandle& app, Key key, Job job) {
    {
      const std::lock_guard lock(mutex_);
      auto [line, made] = lines_.try_emplace(key);
      line->second.push_back(std::move(job));
      if (!made) return;  // the line's drain takes it in turn
    }
    // The drain holds only the jobs, never the application: its pool may be the last owner.
    app.spawn_blocking([self = this->shared_from_this(), key = std::move(key)] { self->drain(key); });
  }

  // The one line of jobs without a key.
  void run(const AppHandle& app, Job job)
    requires std::same_as<Key, std::monostate>
  {
    run(app, Key{}, std::move(job));
  }

 private:
  void drain(const Key& key) {
    for (;;) {
      Job job;
      {
        const std::lock_guard lock(mutex_);
        const auto line = lines_.find(key);
        if (line->second.empty()) {
          lines_.erase(line);
          return;
        }
        job = std::move(line->second.front());
        line->second.pop_front();
      }
      run_reporting_failure(job, what_);
    }
  }

  const std::string what_;
  std::mutex mutex_;
  std::map<Key, std::deque<Job>> lines_;  // a line exists while one of its jobs runs or waits
};

}  // namespace calvex::shell
