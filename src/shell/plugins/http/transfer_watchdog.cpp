/*
 * Polls the page's cancel flag, the total deadline and the current hop's connect deadline every 10
 * ms from its own thread, and trips the GCancellable at most once, recording why. hop_started and
 * connected change the connect state under the mutex that the watcher holds except while it waits.
 */
#include "shell/plugins/http/transfer_watchdog.hpp"

namespace calvex::shell {

TransferWatchdog::TransferWatchdog(GCancellable* cancellable, const std::atomic<bool>& cancelled,
                                   std::chrono::steady_clock::duration connect_timeout,
                                   std::chrono::steady_clock::duration total_timeout)
    : cancellable_(cancellable),
      cancelled_(cancelled),
      connect_timeout_(connect_timeout),
      deadline_(std::chrono::steady_clock::now() + total_timeout),
      thread_([this](std::stop_token stop) { watch(stop); }) {}

TransferWatchdog::~TransferWatchdog() {
  // Requesting stop also ends the 10 ms wait at once; the jthread member then joins before the
  // fields it reads are destroyed.
  thread_.request_stop();
  wake_.notify_all();
}

void TransferWatchdog::hop_started() {
  std::lock_guard lock(mutex_);
  // Each hop restarts the connect clock. Before the first call the connect deadline is the far
  // future, so only the total deadline applies.
  connected_ = false;
  connect_deadline_ = std::chrono::steady_clock::now() + connect_timeout_;
}

void TransferWatchdog::connected() {
  std::lock_guard lock(mutex_);
  connected_ = true;
}

void TransferWatchdog::watch(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    const auto now = std::chrono::steady_clock::now();
    TransferStop reason = TransferStop::none;
    // The flag is tested first, so when the page has cancelled and a deadline has also passed, the
    // recorded reason is cancelled.
    if (cancelled_) {
      reason = TransferStop::cancelled;
    } else if (now >= deadline_ || (!connected_ && now >= connect_deadline_)) {
      reason = TransferStop::timed_out;
    }
    if (reason != TransferStop::none) {
      // The reason is stored before the cancellable is tripped, and the thread then returns, so it
      // never cancels twice.
      stop_ = reason;
      g_cancellable_cancel(cancellable_);
      return;
    }
    wake_.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
  }
}

}  // namespace calvex::shell
