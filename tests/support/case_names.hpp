#pragma once
// Names and printouts for the cases of parameterised tests. Without them GoogleTest numbers
// the cases and shows each as a dump of its bytes, pointers included, which changes from one
// build to the next; test names and failure messages should say which case it is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace calvex::case_names {

// "3_v1_2": the case's row (which keeps names unique), then its text with ASCII letters and
// digits kept and every other run of bytes as one "_", cut to a readable length.
inline std::string case_name(std::size_t row, std::string_view text) {
  constexpr std::size_t longest_text = 40;
  std::string name = std::to_string(row);
  bool gap = true;
  for (const char c : text) {
    if (name.size() >= longest_text) break;
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (kept) {
      if (gap) name += '_';
      name += c;
    }
    gap = !kept;
  }
  return name;
}

// A text as a literal on one line, every byte outside printable ASCII as \xNN; a long one is
// cut, with its length.
inline std::string shown(const std::string& text) {
  constexpr std::size_t longest = 60;
  constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : std::string_view(text).substr(0, longest)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  out += '"';
  if (text.size() > longest) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

inline std::string shown(const std::optional<std::string>& text) { return text ? shown(*text) : "(none)"; }

}  // namespace calvex::case_names
