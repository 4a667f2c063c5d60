#pragma once
// Finding an installed Calvex Desktop: the Uninstall entry in HKLM, then HKCU, then the
// default install folder. Reads afresh on every call and never fails.

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.hpp"
#include "setup_installer/records.hpp"

namespace calvex::setup_installer {

inline constexpr std::string_view uninstall_key_path =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calvex Desktop";
inline constexpr std::string_view app_exe_name = "Calvex Desktop.exe";
inline constexpr std::string_view setup_exe_name = "Calvex Desktop Setup.exe";
inline constexpr std::string_view product_folder_name = "Calvex";

InstallState detect_install(const platform::Registry& registry);
InstallState detect_install();  // the machine's registry

std::optional<InstallState> read_uninstall_entry(const platform::Registry& registry,
                                                 platform::RegistryHive hive, bool machine_wide);

std::optional<InstallState> probe_install_dir(std::string_view folder, bool machine_wide,
                                              std::optional<std::string> version);

// The Program Files base joined with "Calvex".
std::string default_install_dir();

}  // namespace calvex::setup_installer
