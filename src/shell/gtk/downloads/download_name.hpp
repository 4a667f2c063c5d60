#pragma once
// The file name a save dialog proposes for a download: the server's or the
// page's suggestion reduced to a plain base name that cannot point anywhere
// else (no folders, no hidden or dot names, no control characters).

#include <string>
#include <string_view>

namespace calvex::shell::gtk {

inline constexpr std::string_view fallback_download_name = "download";

std::string safe_download_name(std::string_view suggested);

}  // namespace calvex::shell::gtk
