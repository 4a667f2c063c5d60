#pragma once
// Which version is installed, which is the newest known (package version, version.json
// beside the program, the optional update address) and whether an update is due.

#include <string>
#include <string_view>

#include "platform/registry.hpp"
#include "setup_installer/exe_source.hpp"
#include "setup_installer/records.hpp"
#include "setup_installer/version_manifest.hpp"

namespace calvex::setup_installer {

// The PowerShell text that asks the update address for its version.
std::string update_query_script(std::string_view address);

// Never fails: every optional source that fails is skipped silently.
UpdateInfo check_update(const InstallState& installed, const ExePathSource& current_exe);
UpdateInfo check_update(const InstallState& installed);

UpdateInfo detect_and_check_update(const platform::Registry& registry, const ExePathSource& current_exe);
UpdateInfo detect_and_check_update();

}  // namespace calvex::setup_installer
