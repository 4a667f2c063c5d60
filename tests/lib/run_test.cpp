// Fatal ends of the start-up: a failed context build and a failed allocation.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "lib/alloc_failure.hpp"
#include "lib/run.hpp"

namespace calvex::lib {
namespace {

shell::AppContext failing_builder(shell::WebAssets) {
  throw std::runtime_error("called `Result::unwrap()` on an `Err` value: pattern error at 0");
}

TEST(RunDeathTest, FailedContextEndsWith101AndOneLineBeforeAnyWindow) {
  EXPECT_EXIT(
      {
        // A display that cannot be opened: had start-up gone on to the
        // window, GTK would have failed with another message.
        ::setenv("DISPLAY", ":-1", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        run(RunOptions{.automation = false, .build_context = failing_builder, .extra_schemes = {}});
      },
      ::testing::ExitedWithCode(101),
      ::testing::MatchesRegex("the generated context failed during its creation: called "
                              "`Result::unwrap\\(\\)` on an `Err` value: pattern error at 0\n"));
}

TEST(RunDeathTest, NoDisplayIsABuildErrorWith101) {
  EXPECT_EXIT(
      {
        ::setenv("DISPLAY", ":-1", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        run(RunOptions{});
      },
      ::testing::ExitedWithCode(101),
      ::testing::MatchesRegex("error while running the application: failed to initialise GTK: "
                              "cannot open the display\n"));
}

TEST(AllocationDeathTest, FailedAllocationReportsItsSizeAndAborts) {
  EXPECT_EXIT(
      {
        install_allocation_failure_handler();
        volatile std::size_t huge = std::size_t{1} << 62;
        auto* block = new char[huge];
        std::printf("%p\n", static_cast<void*>(block));
      },
      ::testing::KilledBySignal(SIGABRT),
      ::testing::MatchesRegex("memory allocation of 4611686018427387904 bytes failed\n"));
}

}  // namespace
}  // namespace calvex::lib
