#include "shell/gtk/downloads/download_name.hpp"

#include <cstdint>

namespace calvex::shell::gtk {

namespace {

constexpr std::size_t max_name_bytes = 255;  // one path component on common file systems

// Length of the well-formed UTF-8 sequence at `at`, or 0 when there is none: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool is_trimmed(char c) { return c == '.' || c == ' '; }

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  // Only what follows the last separator of either kind.
  if (const auto cut = suggested.find_last_of("/\\"); cut != std::string_view::npos) {
    suggested.remove_prefix(cut + 1);
  }
  std::string name;
  for (std::size_t i = 0; i < suggested.size();) {
    const std::size_t length = utf8_length(suggested, i);
    if (length == 0) {  // not UTF-8: a visible stand-in, within the length like any other
      if (name.size() == max_name_bytes) break;
      name += '_';
      ++i;
      continue;
    }
    const auto c = static_cast<std::uint8_t>(suggested[i]);
    if (length == 1 && (c < 0x20 || c == 0x7F)) {
      ++i;
      continue;
    }
    if (name.size() + length > max_name_bytes) break;
    name.append(suggested.substr(i, length));
    i += length;
  }
  // No hidden files, no "." or "..", nothing that ends in a dot or blank.
  const auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) return std::string(fallback_download_name);
  name.erase(0, first);
  while (!name.empty() && is_trimmed(name.back())) name.pop_back();
  return name.empty() ? std::string(fallback_download_name) : name;
}

}  // namespace calvex::shell::gtk
