#pragma once
// The routines behind setup_install and setup_uninstall. The program runs the installer's
// own; a value of this type managed on the application takes their place (the command tests
// use it to end a job with a fatal error).

#include <expected>
#include <functional>
#include <string>

#include "setup_installer/records.hpp"

namespace calvex::lib {

struct InstallerRoutines {
  std::function<std::expected<setup_installer::InstallResult, std::string>(bool desktop_shortcut, bool start_menu,
                                                                           std::string install_dir)>
      install;
  std::function<std::expected<void, std::string>()> uninstall;
};

}  // namespace calvex::lib
