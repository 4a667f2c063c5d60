#pragma once

#include <filesystem>

namespace calvex::platform {

// "Is a regular file" and "is a folder". Both follow links; an entry that is missing
// or cannot be examined answers false.
bool is_file(const std::filesystem::path& path) noexcept;
bool is_folder(const std::filesystem::path& path) noexcept;

}  // namespace calvex::platform
