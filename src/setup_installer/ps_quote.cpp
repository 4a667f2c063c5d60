/*
 * Escapes text for a PowerShell single-quoted literal by doubling each single-quote character. It
 * walks the UTF-8 bytes and treats the three-byte typographic quotes as one unit.
 */
#include "setup_installer/ps_quote.hpp"

namespace calvex::setup_installer {
namespace {

// Length of the single-quote character starting at `text`, or 0. U+2018..U+201B are
// E2 80 98..9B in UTF-8.
std::size_t single_quote_length(std::string_view text) {
  if (text.starts_with('\'')) return 1;
  if (text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x80' &&
      static_cast<unsigned char>(text[2]) >= 0x98 && static_cast<unsigned char>(text[2]) <= 0x9B) {
    return 3;
  }
  return 0;
}

}  // namespace

std::string ps_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  while (!text.empty()) {
    // The whole sequence is doubled, so "it’s" (with E2 80 99) becomes "it’’s" and no multi-byte
    // character is split.
    if (const std::size_t n = single_quote_length(text)) {
      escaped.append(text.substr(0, n));
      escaped.append(text.substr(0, n));
      text.remove_prefix(n);
    } else {
      // Every other byte is copied as is, including other multi-byte characters and invalid UTF-8.
      escaped.push_back(text.front());
      text.remove_prefix(1);
    }
  }
  return escaped;
}

std::string ps_quote(std::string_view text) { return "'" + ps_escape(text) + "'"; }

}  // namespace calvex::setup_installer
