/*
 * Gathers everything the setup page needs at its start into one BootState: the detected
 * installation, the update check against it, the default folder, the package version and the
 * command-line switches. The overload with parameters takes the registry, the executable's path
 * source and the arguments from its caller; the one without passes the system's.
 */
#include "setup_installer/boot_state.hpp"

#include "platform/paths.hpp"
#include "platform/system.hpp"
#include "setup_installer/cli_mode.hpp"
#include "setup_installer/detection.hpp"
#include "setup_installer/package_version.hpp"
#include "setup_installer/update_check.hpp"

namespace calvex::setup_installer {

BootState boot_state(const platform::Registry& registry, const ExePathSource& current_exe,
                     std::span<const std::string> command_line) {
  BootState state;
  state.installed = detect_install(registry);
  // This must follow detection, because the update check reads state.installed.
  state.update = check_update(state.installed, current_exe);
  state.default_install_dir = default_install_dir();
  state.package_version = std::string(PACKAGE_VERSION);
  state.cli = read_cli_mode(command_line);
  return state;
}

BootState boot_state() {
  return boot_state(platform::system_registry(), platform::current_exe, platform::command_line_arguments());
}

}  // namespace calvex::setup_installer
