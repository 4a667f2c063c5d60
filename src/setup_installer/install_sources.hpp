#pragma once
// Where the application build finds the program file to install and install.ps1.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "setup_installer/exe_source.hpp"

namespace calvex::setup_installer {

// The platform's resource folder, when it can name one.
using ResourceDirSource = std::function<std::optional<std::filesystem::path>()>;

struct DiskSearch {
  ResourceDirSource resource_dir;
  ExePathSource current_exe;
  std::filesystem::path dev_build_dir;  // searched last
};

// The fixed development folder compiled into the application build.
std::filesystem::path dev_build_dir();

// Resource folder (installer-payload\calvex-desktop.exe, calvex-desktop.exe), beside the
// running program ("Calvex Desktop.exe", "installer-payload/calvex-desktop.exe", each skipped
// when it is the running program), then the development folder.
std::expected<std::filesystem::path, std::string> find_payload(const DiskSearch& search);

// install.ps1 in the resource folder, beside the running program, then the development folder.
std::expected<std::filesystem::path, std::string> find_install_script(const DiskSearch& search);

// Same file named, component by component: separators, repeats and "." do not count.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace calvex::setup_installer
