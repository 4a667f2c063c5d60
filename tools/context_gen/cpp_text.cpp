/*
 * Writes C++ source text for constant values: escaped string literals, double literals that read
 * back exactly, and ScopeValue construction expressions built recursively from JSON.
 */
#include "cpp_text.hpp"

#include <charconv>
#include <cstdio>

namespace calvex::tools {

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  // Each byte is read as unsigned char, so UTF-8 bytes compare as 0x80 and above and are escaped;
  // for example byte 0xC3 becomes \303 and a quote becomes \".
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      // Octal escapes end after three digits, so a following digit stays literal;
      // '?' is escaped to rule out trigraph-like sequences.
      char buffer[5];
      // Always three octal digits, so '?' becomes \077 and a newline becomes \012.
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string cpp_double(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out(buffer, end);
  // to_chars gives the shortest text that reads back to the same double, and ".0" is added when it
  // looks like an integer, so 800 becomes 800.0 and remains a double literal.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

std::string cpp_json(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "ScopeValue(nullptr)";
    case json::value_t::boolean:
      return value.get<bool>() ? "ScopeValue(true)" : "ScopeValue(false)";
    case json::value_t::string:
      return "ScopeValue(" + cpp_string(value.get<std::string>()) + ")";
    case json::value_t::number_integer:
      return "ScopeValue(std::int64_t{" + std::to_string(value.get<std::int64_t>()) + "})";
    case json::value_t::number_unsigned:
      return "ScopeValue(std::uint64_t{" + std::to_string(value.get<std::uint64_t>()) + "u})";
    case json::value_t::number_float:
      return "ScopeValue(" + cpp_double(value.get<double>()) + ")";
    case json::value_t::array: {
      std::string out = "ScopeValue::array({";
      bool first = true;
      for (const auto& item : value) {
        // Elements are converted recursively and joined with ", " in array order.
        out += (first ? "" : ", ") + cpp_json(item);
        first = false;
      }
      return out + "})";
    }
    case json::value_t::object: {
      std::string out = "ScopeValue::object({";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        // Each member becomes a braced {key, value} pair in the object's key order.
        out += (first ? "{" : ", {") + cpp_string(key) + ", " + cpp_json(item) + "}";
        first = false;
      }
      return out + "})";
    }
    default:
      // The remaining JSON types, such as binary, have no ScopeValue form and stop generation.
      throw GenError("(value)", value.dump(), "cannot be carried as a scope value");
  }
}

}  // namespace calvex::tools
