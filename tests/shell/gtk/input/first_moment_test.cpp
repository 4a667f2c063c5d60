// When a dialog that can act takes a press: only after it has been in sight
// for a moment without presses, judged by the presses' own times.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/gtk/input/first_moment.hpp"

namespace calvex::shell::gtk {
namespace {

// One press in a case: its event time in milliseconds, on the same clock as the time passed to
// seen_at, and whether the dialog is expected to act on it rather than hold it.
struct Press {
  std::uint32_t at;
  bool taken;
};

TEST(FirstMoment, PressesAfterTheDialogWasSeen) {
  struct Case {
    std::string what;
    std::uint32_t seen;
    std::vector<Press> presses;
  };
  // 0xFFFFFF00 is 256 ms before the 32-bit time wraps, so wrap + 400 lands at 144 after the wrap;
  // it must still count as 400 ms after being seen, and wrap + 1400 as past the moment.
  const std::uint32_t wrap = 0xFFFFFF00u;  // the server's clock wraps within the moment
  const Case cases[] = {
      {"Enter 150 ms after", 5000, {{5150, false}}},
      {"Enter 400 ms after", 5000, {{5400, false}}},
      {"a press after the moment", 5000, {{6000, true}}},
      {"a key typed before it appeared but read after", 5000, {{4900, false}, {6000, true}}},
      {"a double click 150 ms apart", 5000, {{5300, false}, {5450, false}, {6450, true}}},
      {"a double click 500 ms apart", 5000, {{5500, false}, {6000, false}, {7000, true}}},
      {"a click game 200 ms apart never reaches it", 5000,
       {{5200, false}, {5400, false}, {5600, false}, {5800, false}, {6000, false}, {6200, false}, {6400, false}, {7399, false}, {8399, true}}},
      {"a triple click 40 ms apart, late in the moment", 5000, {{5660, false}, {5700, false}, {5740, false}, {6740, true}}},
      {"across the clock's wrap", wrap, {{wrap + 400, false}, {wrap + 1400, true}}},
  };
  for (const auto& c : cases) {
    FirstMoment moment;
    moment.seen_at(c.seen);
    for (const auto& press : c.presses) {
      // taken is the opposite of holds_press. A held press starts the moment again from its own
      // time: in the click game every press 200 ms apart is held, 7399 is still within 1000 ms of
      // 6400, and only 8399 is taken.
      EXPECT_EQ(!moment.holds_press(press.at), press.taken) << c.what << " at " << press.at;
    }
  }
}

TEST(FirstMoment, NothingBeforeItWasSeen) {
  FirstMoment moment;
  EXPECT_TRUE(moment.holds_press(100000));
  EXPECT_TRUE(moment.holds(100000));
  // Before any seen_at, every time is held and left_at gives the whole length; the WhatIsLeft case
  // shows that length is 1000 ms.
  EXPECT_EQ(moment.left_at(100000), FirstMoment::length_ms);
  moment.seen_at(200000);
  EXPECT_TRUE(moment.holds_press(200999));
  EXPECT_FALSE(moment.holds_press(201999));
}

TEST(FirstMoment, BackToTheFrontStartsItAgainButAnEarlierTimeDoesNotShortenIt) {
  FirstMoment moment;
  moment.seen_at(1000);
  EXPECT_FALSE(moment.holds_press(2500));
  moment.seen_at(3000);
  EXPECT_TRUE(moment.holds_press(3500));
  moment.seen_at(2000);  // late news of an earlier time
  // The held press at 3500 moved the end to 4500, and the later seen_at(2000) did not pull it
  // back.
  EXPECT_TRUE(moment.holds(4400));
  EXPECT_FALSE(moment.holds(4500));
}

TEST(FirstMoment, ReleasesAreHeldInTheMomentWithoutStartingItAgain) {
  FirstMoment moment;
  moment.seen_at(1000);
  EXPECT_TRUE(moment.holds(1900));
  // The moment runs from the seen time up to, but not including, 1000 ms later.
  EXPECT_FALSE(moment.holds(2000));
  EXPECT_FALSE(moment.holds_press(2000));
}

TEST(FirstMoment, WhatIsLeft) {
  FirstMoment moment;
  moment.seen_at(1000);
  EXPECT_EQ(moment.left_at(1000), 1000);
  EXPECT_EQ(moment.left_at(1600), 400);
  EXPECT_EQ(moment.left_at(2000), 0);
  EXPECT_EQ(moment.left_at(900), 1100);  // a clock behind the one that saw it
}

}  // namespace
}  // namespace calvex::shell::gtk
