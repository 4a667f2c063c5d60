#pragma once

#include <expected>
#include <filesystem>
#include <string>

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

}  // namespace calvex::platform
