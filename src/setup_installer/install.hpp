#pragma once
// Installing Calvex Desktop into a chosen folder: provide the program file and install.ps1,
// write a one-line launcher that calls the script, run it through PowerShell (elevated for
// machine-wide folders) and check that the program arrived.

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "setup_installer/carried_payload.hpp"
#include "setup_installer/exe_source.hpp"
#include "setup_installer/install_sources.hpp"
#include "setup_installer/records.hpp"

namespace calvex::setup_installer {

struct InstallOptions {
  bool desktop_shortcut = false;
  bool start_menu = false;
  std::string install_dir;  // as the page sent it; trimmed here
};

// The values of one launcher, each inserted as a single-quoted literal.
struct LauncherValues {
  std::string script;
  std::string payload;
  std::string install_dir;
  std::string dest_exe;
  std::string version;
  std::optional<std::string> setup_exe;
  bool desktop_shortcut = false;
  bool start_menu = false;
  bool machine_wide = false;
};

std::string launcher_text(const LauncherValues& values);

// The running program's path when its lower-cased file name contains "setup" or is
// "calvex-desktop.exe"; nullopt otherwise.
std::optional<std::string> setup_exe_value(const ExePathSource& current_exe);

// The application build searches the disk, the setup build writes what it carries.
using PayloadSource = std::variant<DiskSearch, CarriedPayload>;

std::expected<InstallResult, std::string> install_app(const PayloadSource& source, const ExePathSource& current_exe,
                                                      InstallOptions options);

// The variant this program was built as (see carried_payload()).
std::expected<InstallResult, std::string> install_app(const ResourceDirSource& resource_dir, bool desktop_shortcut,
                                                      bool start_menu, std::string install_dir);

}  // namespace calvex::setup_installer
