// The process entry as the programs call it: a failed allocation anywhere
// below it aborts with its size, every other fatal error ends with 101.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "lib/process_entry.hpp"
#include "lib/run.hpp"

namespace calvex::lib {
namespace {

// Runs the entry with the program's command line and `build_context` in place
// of the generated context. A display that cannot be opened keeps any run
// that went further than the context from showing a window.
[[noreturn]] void enter(ContextBuilder build_context) {
  ::setenv("DISPLAY", ":-1", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  char program[] = "calvex-desktop";
  char* argv[] = {program, nullptr};
  std::exit(process_entry(1, argv, RunOptions{.automation = false, .build_context = build_context,
                                              .extra_schemes = {}}));
}

shell::AppContext allocating_builder(shell::WebAssets) {
  volatile std::size_t huge = std::size_t{1} << 62;
  auto* block = new char[huge];
  std::printf("%p\n", static_cast<void*>(block));
  throw std::logic_error("the allocation succeeded");
}

shell::AppContext failing_builder(shell::WebAssets) { throw std::runtime_error("no context"); }

TEST(ProcessEntryDeathTest, FailedAllocationOnTheContextThreadAbortsWithItsSize) {
  // Without the entry's handler the failure would surface as std::bad_alloc
  // and end the process with 101 like any other failed context build.
  EXPECT_EXIT(enter(allocating_builder), ::testing::KilledBySignal(SIGABRT),
              ::testing::MatchesRegex("memory allocation of 4611686018427387904 bytes failed\n"));
}

TEST(ProcessEntryDeathTest, FailedContextBuildEndsWith101) {
  EXPECT_EXIT(enter(failing_builder), ::testing::ExitedWithCode(101),
              ::testing::MatchesRegex("the generated context failed during its creation: no context\n"));
}

}  // namespace
}  // namespace calvex::lib
