#pragma once
// Whole-file reads and writes with the system's reason on failure.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace calvex::setup_installer {

// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Replaces the file with `bytes`; the error is the system's description of the cause.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace calvex::setup_installer
