#pragma once
// Process-wide facts the installer needs: temporary folder, process id, command line and
// the Program Files base.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace calvex::platform {

// The system's temporary folder (TMPDIR or /tmp on POSIX, GetTempPathW on Windows).
std::filesystem::path temp_dir();

std::uint32_t process_id();

// The process's arguments as the platform splits its command line, the program first.
// Each argument as UTF-8; parts that are not valid Unicode become U+FFFD.
std::vector<std::string> command_line_arguments();

// The raw value of the environment variable ProgramFiles, when it is set.
std::optional<std::filesystem::path> program_files_env();

}  // namespace calvex::platform
