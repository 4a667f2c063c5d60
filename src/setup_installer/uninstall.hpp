#pragma once
// Removing the installed Calvex Desktop through a generated uninstall script, which leaves a
// short clean-up script behind to remove the folder once the setup program has let go of it.

#include <expected>
#include <string>
#include <string_view>

#include "platform/registry.hpp"

namespace calvex::setup_installer {

// The uninstall script for an install folder and the program file to stop.
std::string uninstall_script_text(std::string_view install_dir, std::string_view dest_exe);

// The install folder as it stands inside the script's expanding here-string: ps_escape'd for
// the clean-up script's own literal, then a backtick before every backtick and dollar sign so
// that the expansion gives that literal back. Line breaks are written as `r and `n: the value
// stays on its line, so no part of it can ever end the here-string.
std::string here_string_value(std::string_view install_dir);

std::expected<void, std::string> uninstall_app(const platform::Registry& registry);
std::expected<void, std::string> uninstall_app();

}  // namespace calvex::setup_installer
