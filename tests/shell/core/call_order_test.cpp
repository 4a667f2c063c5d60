// A page's calls run in the order they came, whatever order they become ready
// in; a page that goes takes its line with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/call_order.hpp"

namespace calvex::shell {
namespace {

TEST(CallOrder, CallsRunInTheOrderTheyCameWhateverOrderTheyBecomeReady) {
  struct Case {
    const char* what;
    std::vector<int> ready;     // the order in which places 0..n-1 become ready
    std::vector<int> given_up;  // places whose call gives up instead of running
    std::vector<int> ran;
  };
  const Case cases[] = {
      {"in order", {0, 1, 2}, {}, {0, 1, 2}},
      {"last first", {2, 1, 0}, {}, {0, 1, 2}},
      {"middle last", {0, 2, 1}, {}, {0, 1, 2}},
      {"a place given up does not hold the rest", {1, 2, 0}, {0}, {1, 2}},
      {"given up last", {0, 2, 1}, {1}, {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CallOrder order;
    std::vector<int> ran;
    for (std::size_t i = 0; i < c.ready.size(); ++i) EXPECT_EQ(order.enter("main", 7), i);
    for (const int place : c.ready) {
      const bool gives_up = std::find(c.given_up.begin(), c.given_up.end(), place) != c.given_up.end();
      std::move_only_function<void()> run;
      if (!gives_up) run = [&ran, place] { ran.push_back(place); };
      order.ready("main", 7, static_cast<std::uint64_t>(place), std::move(run));
    }
    EXPECT_EQ(ran, c.ran);
  }
}

TEST(CallOrder, EachPageLoadHasALineOfItsOwn) {
  CallOrder order;
  std::vector<std::string> ran;
  const auto run = [&ran](std::string what) { return [&ran, what] { ran.push_back(what); }; };
  const auto held = order.enter("main", 1);      // a large call of the first load
  const auto behind = order.enter("main", 1);    // a small one right behind it
  const auto elsewhere = order.enter("other", 1);
  order.ready("main", 1, behind, run("behind"));
  order.ready("other", 1, elsewhere, run("elsewhere"));
  EXPECT_EQ(ran, (std::vector<std::string>{"elsewhere"})) << "another web view's calls are not held";

  order.forget("main");  // the page reloaded: what waited runs now (and finds its page gone)
  EXPECT_EQ(ran, (std::vector<std::string>{"elsewhere", "behind"}));
  const auto next_load = order.enter("main", 2);
  EXPECT_EQ(next_load, 0u) << "the next load's line starts afresh";
  order.ready("main", 2, next_load, run("next load"));
  order.ready("main", 1, held, run("held"));  // the old load's call, late
  EXPECT_EQ(ran, (std::vector<std::string>{"elsewhere", "behind", "next load", "held"}));
}

}  // namespace
}  // namespace calvex::shell
