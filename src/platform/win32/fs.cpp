/*
 * Tells files from folders by the directory attribute of the link target. Missing entries, and
 * entries that cannot be examined, are neither.
 */
#include "platform/fs.hpp"

#include <optional>

#include "platform/win32/file_query.hpp"

namespace calvex::platform {

bool is_file(const std::filesystem::path& path) noexcept {
    const std::optional<DWORD> attributes = win32::attributes_following_links(path);
    // Anything without the directory bit counts as a file.
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_folder(const std::filesystem::path& path) noexcept {
    const std::optional<DWORD> attributes = win32::attributes_following_links(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace calvex::platform
