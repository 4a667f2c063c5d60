#pragma once
// Whole-file reads and writes with the system's reason on failure.

#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace calvex::setup_installer {

// The file's bytes; nullopt when it cannot be read or holds more than `max_bytes`.
std::optional<std::string> read_file(const std::filesystem::path& path,
                                     std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// Replaces the file with `bytes`; the error is the system's description of the cause.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace calvex::setup_installer
