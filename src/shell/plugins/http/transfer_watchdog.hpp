#pragma once
// Blocking libsoup calls end only through their GCancellable; the watchdog
// watches the page's cancel flag and the time limits from a side thread and
// trips it. The flag cannot wake anyone, so it is looked at every 10 ms.

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace calvex::shell {

enum class TransferStop { none, cancelled, timed_out };

class TransferWatchdog {
 public:
  TransferWatchdog(GCancellable* cancellable, const std::atomic<bool>& cancelled,
                   std::chrono::steady_clock::duration connect_timeout,
                   std::chrono::steady_clock::duration total_timeout);
  ~TransferWatchdog();
  TransferWatchdog(const TransferWatchdog&) = delete;
  TransferWatchdog& operator=(const TransferWatchdog&) = delete;

  // A new hop: it has connect_timeout until connected() is called.
  void hop_started();
  void connected();
  // Why the cancellable was tripped, if it was.
  TransferStop stop() const { return stop_.load(); }

 private:
  void watch(std::stop_token stop);

  GCancellable* cancellable_;
  const std::atomic<bool>& cancelled_;
  const std::chrono::steady_clock::duration connect_timeout_;
  const std::chrono::steady_clock::time_point deadline_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool connected_ = false;
  std::chrono::steady_clock::time_point connect_deadline_ = std::chrono::steady_clock::time_point::max();
  std::atomic<TransferStop> stop_{TransferStop::none};
  std::jthread thread_;  // last: starts after every member it reads, joins before they go
};

}  // namespace calvex::shell
