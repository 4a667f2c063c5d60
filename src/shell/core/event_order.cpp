/*
 * Gives each emit a place in one shared InOrder line and posts finished deliveries to the main
 * loop in place order. EventTurn holds a taken place: finishing it with work, or dropping or
 * overwriting it unused, marks that place ready so later places can leave.
 */
#include "shell/core/event_order.hpp"

#include <utility>

#include "shell/core/app_core.hpp"

namespace calvex::shell {

std::uint64_t EventOrder::take_turn() {
  std::lock_guard lock(mutex_);
  return turns_.take();
}

void EventOrder::done(std::uint64_t turn, std::move_only_function<void()> deliver, MainLoop* loop) {
  std::lock_guard lock(mutex_);
  turns_.ready(turn, std::move(deliver));
  // Posted under the lock: the loop then runs them in the order of their turns.
  while (auto next = turns_.next()) {
    if (loop) loop->post(std::move(*next));
  }
}

EventTurn::EventTurn(AppHandle app) : app_(std::move(app)), held_(true) {
  turn_ = app_.core().event_order.take_turn();
}

EventTurn::EventTurn(EventTurn&& other) noexcept
    : app_(std::move(other.app_)), turn_(other.turn_), held_(std::exchange(other.held_, false)) {}

EventTurn& EventTurn::operator=(EventTurn&& other) noexcept {
  if (this != &other) {
    if (held_) std::move(*this).done({});
    app_ = std::move(other.app_);
    turn_ = other.turn_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

EventTurn::~EventTurn() {
  if (!held_) return;
  try {
    std::move(*this).done({});
  } catch (...) {
    // Only an exhausted heap gets here.
  }
}

void EventTurn::done(std::move_only_function<void()> deliver) && {
  if (!held_) return;
  held_ = false;
  app_.core().event_order.done(turn_, std::move(deliver), app_.main_loop().get());
}

}  // namespace calvex::shell
