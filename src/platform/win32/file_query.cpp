/*
 * Asks about files and folders through a handle opened with attribute-read access only, so links
 * are resolved to their targets.
 */
#include "platform/win32/file_query.hpp"

namespace calvex::platform::win32 {

UniqueHandle open_for_query(const std::filesystem::path& path) noexcept {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
    return UniqueHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<DWORD> attributes_following_links(const std::filesystem::path& path) noexcept {
    // An empty path gives none without calling the system.
    if (path.empty()) return std::nullopt;
    const UniqueHandle handle = open_for_query(path);
    if (!handle) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    // Any failure here counts as "cannot be examined", the same as a missing entry.
    if (!::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
}

}  // namespace calvex::platform::win32
