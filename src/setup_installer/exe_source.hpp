#pragma once

#include <expected>
#include <filesystem>
#include <functional>

#include "platform/error.hpp"

namespace calvex::setup_installer {

// Where the path of the running executable comes from (the platform, or a test's choice).
using ExePathSource = std::function<std::expected<std::filesystem::path, platform::Error>()>;

}  // namespace calvex::setup_installer
