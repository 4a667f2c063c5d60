#pragma once
// Events reach their listeners in the order the emits reached the host. A
// large payload is encoded on a worker while a small one is encoded at once;
// each emit takes its turn where it arrives, and its deliveries are handed to
// the main loop only after those of every earlier turn. Any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/core/handle.hpp"
#include "shell/core/in_order.hpp"
#include "shell/core/main_loop.hpp"

namespace calvex::shell {

class EventOrder {
 public:
  std::uint64_t take_turn();
  // The emit of `turn` is encoded: `deliver` (none: nothing to deliver) runs
  // on `loop` after the deliveries of every earlier turn (none without a loop).
  void done(std::uint64_t turn, std::move_only_function<void()> deliver, MainLoop* loop);

 private:
  std::mutex mutex_;
  InOrder turns_;
};

// One emit's turn. Dropped unused (an emit that failed), it lets the later
// ones go.
class EventTurn {
 public:
  EventTurn() = default;
  explicit EventTurn(AppHandle app);
  EventTurn(EventTurn&& other) noexcept;
  EventTurn& operator=(EventTurn&& other) noexcept;
  EventTurn(const EventTurn&) = delete;
  EventTurn& operator=(const EventTurn&) = delete;
  ~EventTurn();

  // Hands `deliver` on in this turn.
  void done(std::move_only_function<void()> deliver) &&;

 private:
  AppHandle app_;
  std::uint64_t turn_ = 0;
  bool held_ = false;
};

}  // namespace calvex::shell
