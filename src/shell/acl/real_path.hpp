#pragma once
// A requested path resolved the way the operating system would open it, so that
// the scope judges the place an open will actually reach.
//
// Walks the path one component at a time from the root: every existing
// component is looked at without following it, a link is replaced by its
// target (which is walked in turn), and ".." steps up from the real folder
// reached so far. A component that does not exist ends the existing part; what
// follows it may only be plain names (a folder to create, a file to look for):
// "missing/.." has no meaning to the operating system and is never dropped as
// text, since "missing" could be created as a link in the meantime.

#include <cstddef>
#include <filesystem>
#include <optional>

namespace calvex::shell {

// Longest path text taken from a page, and most links followed in one path
// (the operating system's own limits).
inline constexpr std::size_t max_request_path_bytes = 4096;
inline constexpr int max_followed_links = 40;

// The absolute, link-free path `path` leads to, with a missing tail of plain
// names kept as it is; nullopt when the path is relative, too long, loops,
// climbs out of a missing folder or cannot be examined.
std::optional<std::filesystem::path> resolve_real_path(const std::filesystem::path& path);

}  // namespace calvex::shell
