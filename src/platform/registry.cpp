/*
 * Converts registry string values between UTF-16LE bytes and UTF-8. decode_utf16le joins surrogate
 * pairs into code points, registry_value_text drops trailing NULs and turns the NULs between
 * multi-string entries into line feeds, and utf16le_bytes goes the other way through
 * next_code_point.
 */
#include "platform/registry.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace calvex::platform {
namespace {

std::vector<char32_t> decode_utf16le(const std::vector<std::uint8_t>& bytes) {
  std::vector<char16_t> units;
  // An odd final byte is not part of any unit and is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  std::vector<char32_t> code_points;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // For example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      code_points.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      code_points.push_back(0xFFFD);
    } else {
      code_points.push_back(unit);
    }
  }
  return code_points;
}

// Decodes one UTF-8 sequence at `text`; invalid input yields U+FFFD for one byte.
char32_t next_code_point(std::string_view& text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A continuation
  // byte or 0xF8 and above gives 0 and is replaced.
  std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > text.size()) {
    text.remove_prefix(1);
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
  char32_t cp = length == 1 ? b0 : b0 & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so each stray continuation byte after it becomes its own
      // U+FFFD.
      text.remove_prefix(1);
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  text.remove_prefix(length);
  return cp;
}

}  // namespace

std::optional<std::string> registry_value_text(const RegistryValue& value) {
  const auto type = static_cast<RegistryType>(value.type);
  if (type != RegistryType::sz && type != RegistryType::expand_sz && type != RegistryType::multi_sz) {
    return std::nullopt;
  }
  std::vector<char32_t> code_points = decode_utf16le(value.data);
  while (!code_points.empty() && code_points.back() == 0) code_points.pop_back();
  std::string text;
  for (char32_t cp : code_points) {
    // Only a multi-string turns an inner NUL into a line feed; the other types pass it on as code
    // point 0.
    append_utf8(text, cp == 0 && type == RegistryType::multi_sz ? U'\n' : cp);
  }
  return text;
}

std::optional<std::string> read_registry_text(const RegistryKey& key, std::string_view name) {
  const auto value = key.value(name);
  if (!value) return std::nullopt;
  return registry_value_text(*value);
}

std::vector<std::uint8_t> utf16le_bytes(std::string_view utf8, bool terminate) {
  std::vector<std::uint8_t> bytes;
  const auto push = [&bytes](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  while (!utf8.empty()) {
    const char32_t cp = next_code_point(utf8);
    // For example 0x1F600: 0x1F600 - 0x10000 = 0xF600, whose top ten bits 0x3D give D83D and whose
    // low ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      push(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      push(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      push(static_cast<char16_t>(cp));
    }
  }
  // The terminator is one zero unit, written as two zero bytes.
  if (terminate) push(0);
  return bytes;
}

}  // namespace calvex::platform
