// Events reach the main loop in the order their emits took their turns, whatever order
// their encodings finish in and on whichever thread; a turn given up holds no one back.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/event_order.hpp"
#include "shell/core/main_loop.hpp"

namespace calvex::shell {
namespace {

// A loop that keeps what is posted to it, to run it when the test says.
class HeldLoop : public MainLoop {
 public:
  void post(std::move_only_function<void()> task) override {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  bool on_main_thread() const override { return false; }
  void run_all() {
    for (auto& task : tasks_) task();
    tasks_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::move_only_function<void()>> tasks_;
};

TEST(EventOrder, DeliveriesFollowTheTurnsWhateverOrderTheyAreDoneIn) {
  struct Case {
    const char* what;
    std::vector<int> done;      // the order in which turns 0..n-1 are done
    std::vector<int> given_up;  // turns done with nothing to deliver
    std::vector<int> delivered;
  };
  const Case cases[] = {
      {"in order", {0, 1, 2}, {}, {0, 1, 2}},
      {"last first", {2, 1, 0}, {}, {0, 1, 2}},
      {"a turn given up does not hold the rest", {1, 2, 0}, {0}, {1, 2}},
      {"given up last", {0, 2, 1}, {1}, {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventOrder order;
    HeldLoop loop;
    std::vector<int> delivered;
    for (std::size_t i = 0; i < c.done.size(); ++i) EXPECT_EQ(order.take_turn(), i);
    for (const int turn : c.done) {
      const bool gives_up = std::ranges::find(c.given_up, turn) != c.given_up.end();
      std::move_only_function<void()> deliver;
      if (!gives_up) deliver = [&delivered, turn] { delivered.push_back(turn); };
      order.done(static_cast<std::uint64_t>(turn), std::move(deliver), &loop);
    }
    loop.run_all();
    EXPECT_EQ(delivered, c.delivered);
  }
}

TEST(EventOrder, TurnsDoneOnManyThreadsArePostedInTheirOrder) {
  EventOrder order;
  HeldLoop loop;
  std::vector<int> delivered;
  constexpr int count = 64;
  std::vector<std::uint64_t> turns;
  for (int i = 0; i < count; ++i) turns.push_back(order.take_turn());
  std::vector<std::thread> threads;
  // Later turns first, from threads of their own.
  for (int i = count - 1; i >= 0; --i) {
    threads.emplace_back([&, i] { order.done(turns[i], [&delivered, i] { delivered.push_back(i); }, &loop); });
  }
  for (auto& thread : threads) thread.join();
  loop.run_all();
  std::vector<int> expected(count);
  for (int i = 0; i < count; ++i) expected[i] = i;
  EXPECT_EQ(delivered, expected);
}

}  // namespace
}  // namespace calvex::shell
