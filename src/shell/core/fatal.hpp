#pragma once
// Fatal errors. A fatal error ends the thread that raises it; on the main
// thread (and in every main-loop callback) it ends the process with 101.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calvex::shell {

inline constexpr int fatal_exit_code = 101;

class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `message` as one line to standard error and ends the process at once
// with exit code 101: no clean-up runs, as after a panic on the main thread.
[[noreturn]] void exit_fatally(std::string_view message);

// One line of text: line breaks of `message` become blanks.
std::string single_line(std::string_view message);

// Runs `fn` at a boundary that exceptions must not cross (C callbacks of the
// event loop). Anything escaping `fn` is fatal.
template <typename F>
void run_guarded(F&& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    exit_fatally(e.what());
  } catch (...) {
    exit_fatally("unknown fatal error");
  }
}

}  // namespace calvex::shell
