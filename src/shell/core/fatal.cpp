/*
 * Flattens a message to one line and ends the process with fatal_exit_code.
 */
#include "shell/core/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace calvex::shell {

std::string single_line(std::string_view message) {
  std::string line(message);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

void exit_fatally(std::string_view message) {
  const std::string line = single_line(message) + "\n";
  // Standard output is flushed first because _Exit runs no clean-up.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(fatal_exit_code);
}

}  // namespace calvex::shell
