/*
 * Reads version text as numbers by scanning for runs of ASCII digits and compares the lists
 * component by component. next_version_part is the scanning step behind parse_version, and
 * read_run guards each run against 64-bit overflow.
 */
#include "setup_installer/version.hpp"

#include <algorithm>
#include <limits>

namespace calvex::setup_installer {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of ASCII digits; nullopt when its value exceeds 64 bits. Leading zeros never
// overflow, so a long run of mostly zeros still counts.
std::optional<std::uint64_t> read_run(std::string_view run) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : run) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying: with max 18446744073709551615 and value 1844674407370955161,
    // digit 5 passes and gives max, while digit 6 gives a bound of 1844674407370955160 and reports
    // overflow.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> next_version_part(std::string_view& rest) {
  while (true) {
    const auto start = std::find_if(rest.begin(), rest.end(), is_ascii_digit);
    if (start == rest.end()) {
      rest = {};
      return std::nullopt;
    }
    const auto end = std::find_if_not(start, rest.end(), is_ascii_digit);
    const std::string_view run(start, end);
    rest = std::string_view(end, rest.end());
    // An overflowing run is dropped and scanning goes on after it, so "1.99999999999999999999.3"
    // parses as [1, 3].
    if (auto value = read_run(run)) return value;
  }
}

std::vector<std::uint64_t> parse_version(std::string_view text) {
  std::vector<std::uint64_t> parts;
  while (auto part = next_version_part(text)) parts.push_back(*part);
  return parts;
}

bool version_newer(std::string_view candidate, std::string_view reference) {
  const auto a = parse_version(candidate);
  const auto b = parse_version(reference);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace calvex::setup_installer
