/*
 * Reads the uninstall and maintain switches: each argument after the first is lower-cased in ASCII
 * and compared exactly with the fixed spellings. Both flags can be set at once, and any other
 * argument is ignored.
 */
#include "setup_installer/cli_mode.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/system.hpp"

namespace calvex::setup_installer {
namespace {

constexpr std::array<std::string_view, 5> uninstall_switches = {
    "/uninstall", "-uninstall", "--uninstall", "/mode=uninstall", "--mode=uninstall"};
constexpr std::array<std::string_view, 5> maintain_switches = {
    "/maintain", "-maintain", "--maintain", "/mode=maintain", "--mode=maintain"};

// Only A to Z are folded, so a switch spelled with any non-ASCII letter never matches.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool matches(std::string_view argument, std::span<const std::string_view> table) {
  return std::find(table.begin(), table.end(), argument) != table.end();
}

}  // namespace

CliMode read_cli_mode(std::span<const std::string> arguments) {
  CliMode mode;
  // Index 0 is the program's path; an empty list, or one holding only that path, leaves both flags
  // false.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string lower = ascii_lower(arguments[i]);
    // Once any argument has matched, the flag stays set: "--UNINSTALL" lowers to "--uninstall" and
    // matches, while "--uninstall " with a trailing space does not.
    mode.uninstall = mode.uninstall || matches(lower, uninstall_switches);
    mode.maintain = mode.maintain || matches(lower, maintain_switches);
  }
  return mode;
}

CliMode read_cli_mode() { return read_cli_mode(platform::command_line_arguments()); }

}  // namespace calvex::setup_installer
