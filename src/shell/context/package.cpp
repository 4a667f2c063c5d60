/*
 * Parses and prints strict semantic versions. The parser first peels off the build identifiers
 * after the first '+', then the pre-release identifiers after the first '-' in what remains, and
 * finally splits the core into exactly three numeric parts. Small helpers split text, check
 * identifier characters and convert numbers with range and leading-zero checks. to_string rebuilds
 * the text from the stored pieces.
 */
#include "shell/context/package.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace calvex::shell {
namespace {

// Empty pieces are kept: "a..b" gives "a", "", "b", and "" gives one empty piece. Such pieces then
// fail is_identifier or numeric instead of being skipped.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Returns true for empty text, so callers check emptiness themselves, as numeric does.
bool all_digits(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-';
  });
}

std::expected<std::uint64_t, std::string> numeric(std::string_view part, std::string_view what) {
  if (part.empty() || !all_digits(part)) {
    return std::unexpected(std::string(what) + " is not a number");
  }
  // A lone "0" is accepted, but "01" is rejected.
  if (part.size() > 1 && part[0] == '0') {
    return std::unexpected(std::string(what) + " has a leading zero");
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars reports result_out_of_range for values above 18446744073709551615, which becomes
  // the "too large" error.
  if (ec != std::errc()) return std::unexpected(std::string(what) + " is too large");
  return value;
}

}  // namespace

std::string SemanticVersion::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  // The first identifier of each list gets its prefix and the rest get '.'. For example,
  // pre_release {"rc","1"} and build {"build","5"} on 2.0.0 give "2.0.0-rc.1+build.5".
  for (std::size_t i = 0; i < pre_release.size(); ++i) out += (i ? "." : "-") + pre_release[i];
  for (std::size_t i = 0; i < build.size(); ++i) out += (i ? "." : "+") + build[i];
  return out;
}

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  auto fail = [&](std::string why) {
    return std::unexpected("invalid version \"" + std::string(text) + "\": " + why);
  };
  SemanticVersion version;
  std::string_view core = text;
  // Build identifiers are cut off first because they may contain '-'. For "1.0.0+a-b", the dash is
  // searched for only in "1.0.0", so it is not read as a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    for (auto id : split(core.substr(plus + 1), '.')) {
      if (!is_identifier(id)) return fail("bad build identifier");
      version.build.emplace_back(id);
    }
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      if (!is_identifier(id)) return fail("bad pre-release identifier");
      // Only purely numeric pre-release identifiers are barred from leading zeros; "0a" passes but
      // "01" fails.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') {
        return fail("pre-release number has a leading zero");
      }
      version.pre_release.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return fail("expected major.minor.patch");
  const char* names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto value = numeric(parts[i], names[i]);
    if (!value) return fail(value.error());
    *fields[i] = *value;
  }
  return version;
}

}  // namespace calvex::shell
