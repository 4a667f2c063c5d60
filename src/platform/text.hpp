#pragma once

#include <string>
#include <string_view>

namespace calvex::platform {

bool is_valid_utf8(std::string_view text) noexcept;

// Removes leading and trailing Unicode White_Space code points (not only ASCII blanks).
// Bytes that do not decode as UTF-8 count as text, not as white space.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

// Lower-cases A-Z only; every other byte, non-ASCII included, stays as it is.
std::string ascii_lowercase(std::string_view text);

// Appends one code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8 text with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace calvex::platform
