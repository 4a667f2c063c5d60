#pragma once
// Everything the setup page needs at its start, in one record.

#include <span>
#include <string>

#include "platform/registry.hpp"
#include "setup_installer/exe_source.hpp"
#include "setup_installer/records.hpp"

namespace calvex::setup_installer {

BootState boot_state(const platform::Registry& registry, const ExePathSource& current_exe,
                     std::span<const std::string> command_line);
BootState boot_state();

}  // namespace calvex::setup_installer
