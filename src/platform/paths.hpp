#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace calvex::platform {

// Absolute path of the running executable.
std::expected<std::filesystem::path, Error> current_exe();

// The process's current working folder.
std::expected<std::filesystem::path, Error> current_dir();

// The final path of an existing entry, every link resolved. On Windows this is the
// extended-length form the system reports (\\?\...).
std::expected<std::filesystem::path, Error> canonical_path(const std::filesystem::path& path);

// canonical_path, or the path as given when that fails.
std::filesystem::path canonical_or_given(const std::filesystem::path& path);

// The path as UTF-8 text for messages; what cannot be shown becomes U+FFFD.
std::string path_display(const std::filesystem::path& path);

// Between paths and the UTF-8 text of environment values and process arguments.
// POSIX keeps the bytes as they are; Windows converts from and to UTF-16.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}
inline std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    return path_display(path);  // u8string() would throw on an unpaired surrogate
#else
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
#endif
}

}  // namespace calvex::platform
