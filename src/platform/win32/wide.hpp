#pragma once
// Windows speaks UTF-16; the rest of the program speaks UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace calvex::platform::win32 {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8_lossy(std::wstring_view utf16);

// UTF-16 to UTF-8, or none when the text holds an unpaired surrogate
// (that is, when it is not valid Unicode text).
std::optional<std::string> to_utf8_exact(std::wstring_view utf16);

}  // namespace calvex::platform::win32
