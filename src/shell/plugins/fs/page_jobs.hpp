#pragma once
// The file jobs of one page load run one after another, in the order the page
// asked for them: a later call sees what an earlier one did (a folder made, a
// file read to its end), also when the earlier call's body took longer to
// arrive. Pages do not wait for each other. Any thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "shell/core/handle.hpp"

namespace calvex::shell {

class PageJobs : public std::enable_shared_from_this<PageJobs> {
 public:
  using Job = std::move_only_function<void()>;

  // Runs `job` on the pool after the jobs the same page load queued before it.
  void run(const AppHandle& app, std::string webview_label, std::uint64_t page_load, Job job);

 private:
  using Key = std::pair<std::string, std::uint64_t>;
  struct Lane {
    std::deque<Job> jobs;
  };
  void drain(const Key& key);

  std::mutex mutex_;
  std::map<Key, Lane> lanes_;  // a lane exists while one of its jobs runs or waits
};

}  // namespace calvex::shell
