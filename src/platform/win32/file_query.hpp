#pragma once

#include <filesystem>
#include <optional>

#include "platform/win32/unique_handle.hpp"
#include "platform/win32/windows.hpp"

namespace calvex::platform::win32 {

// Opens an existing file or folder only to ask about it (no read or write access,
// no sharing conflict with other users of it). Links are followed.
UniqueHandle open_for_query(const std::filesystem::path& path) noexcept;

// The entry's attributes after following links; none when it is missing or cannot be
// examined. (GetFileAttributesW would describe a link itself, not its target.)
std::optional<DWORD> attributes_following_links(const std::filesystem::path& path) noexcept;

}  // namespace calvex::platform::win32
