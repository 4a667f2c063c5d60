#include "shell/plugins/fs/page_jobs.hpp"

#include <cstdio>
#include <exception>

namespace calvex::shell {

void PageJobs::run(const AppHandle& app, std::string webview_label, std::uint64_t page_load, Job job) {
  Key key{std::move(webview_label), page_load};
  {
    std::lock_guard lock(mutex_);
    auto [lane, made] = lanes_.try_emplace(key);
    lane->second.jobs.push_back(std::move(job));
    if (!made) return;  // the lane's worker takes it in turn
  }
  app.spawn_blocking([self = shared_from_this(), key = std::move(key)] { self->drain(key); });
}

void PageJobs::drain(const Key& key) {
  for (;;) {
    Job job;
    {
      std::lock_guard lock(mutex_);
      const auto lane = lanes_.find(key);
      if (lane->second.jobs.empty()) {
        lanes_.erase(lane);
        return;
      }
      job = std::move(lane->second.jobs.front());
      lane->second.jobs.pop_front();
    }
    // A job that fails ends alone (its call is answered as dropped); the lane goes on.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
      std::fputs("unknown error in a file job\n", stderr);
    }
  }
}

}  // namespace calvex::shell
