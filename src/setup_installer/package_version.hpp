#pragma once

#include <string_view>

namespace calvex::setup_installer {

// The version of this build: reported to the pages, recorded by the install script and used
// as the baseline of the update check.
inline constexpr std::string_view PACKAGE_VERSION = "1.1.0";

}  // namespace calvex::setup_installer
