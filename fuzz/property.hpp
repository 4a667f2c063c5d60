#pragma once
// A property a fuzz target holds. When one fails, the input is a finding: it is named and the
// process aborts, which libFuzzer and the replay driver both report.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::fuzz {

inline void holds(bool condition, std::string_view property, std::string_view detail = {}) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(property.size()), property.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut into lines ('\n'); a final empty line is dropped.
inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace calvex::fuzz
