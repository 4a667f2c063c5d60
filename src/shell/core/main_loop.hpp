#pragma once
// The one thing every part of the framework needs of the event loop: a way to
// run work on its thread from any other thread.

#include <functional>

namespace calvex::shell {

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  // Any thread: queue `task` to run on the main loop's thread.
  virtual void post(std::move_only_function<void()> task) = 0;

  // Whether the calling thread is the main loop's thread.
  virtual bool on_main_thread() const = 0;
};

}  // namespace calvex::shell
