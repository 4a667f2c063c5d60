#pragma once
// The HTTP client's own thread: every transfer runs on it through libsoup's
// asynchronous API, so a server that accepts and never answers holds a socket
// and a timer, never a thread of the blocking-task pool.

#include <glib.h>

#include <cstddef>
#include <functional>
#include <thread>

namespace calvex::shell {

class TransferLoop {
 public:
  TransferLoop();
  // Runs what was posted before, waits (a few seconds at most) for the
  // transfers still alive to finish their cancelled operations, then joins.
  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Any thread: runs `task` on the loop's thread, in the order posted.
  void post(std::move_only_function<void()> task);
  bool on_loop_thread() const { return std::this_thread::get_id() == thread_.get_id(); }
  // Loop thread: the context every source and asynchronous call of a
  // transfer is attached to (also the thread's default context).
  GMainContext* context() const { return context_; }

  // Loop thread: transfers count themselves in and out, so that stopping
  // waits for the last one.
  void transfer_started() { ++live_; }
  void transfer_ended() { --live_; }

 private:
  void run();

  GMainContext* context_;
  bool stopping_ = false;  // loop thread
  std::size_t live_ = 0;   // loop thread
  std::thread thread_;     // last: starts after every member it uses
};

}  // namespace calvex::shell
