#pragma once
// The records the installer hands to the pages, and their JSON writers. Keys are written in
// declaration order, every key always, an absent text as null; the text is compact UTF-8.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace calvex::setup_installer {

struct InstallState {
  bool installed = false;
  std::optional<std::string> install_dir;
  std::optional<std::string> version;
  std::optional<std::string> exe_path;
  std::optional<std::string> setup_path;
  bool machine_wide = false;
};

// The record detection gives when it finds nothing: every text absent, not machine-wide.
inline InstallState not_installed() { return {}; }

struct UpdateInfo {
  std::string current;
  std::string available;
  bool update_available = false;
  std::string source;  // "package", "local-manifest" or "remote"
};

struct CliMode {
  bool uninstall = false;
  bool maintain = false;
};

struct BootState {
  std::string default_install_dir;
  std::string package_version;
  CliMode cli;
  InstallState installed;
  UpdateInfo update;
};

struct InstallResult {
  std::string exe_path;
  std::string install_dir;
};

// Field writers, used in place for nested records.
nlohmann::ordered_json to_json_value(const InstallState& state);
nlohmann::ordered_json to_json_value(const UpdateInfo& info);
nlohmann::ordered_json to_json_value(const CliMode& mode);
nlohmann::ordered_json to_json_value(const InstallResult& result);
nlohmann::ordered_json to_json_value(const BootState& state);

// Writes the `update` key of a boot state.
void serialize_update_field(nlohmann::ordered_json& object, const UpdateInfo& info);

std::string install_state_to_json(const InstallState& state);
std::string update_info_to_json(const UpdateInfo& info);
std::string cli_mode_to_json(const CliMode& mode);
std::string boot_state_to_json(const BootState& state);
std::string install_result_to_json(const InstallResult& result);

// Compact JSON text; invalid UTF-8 (which the records never hold) becomes U+FFFD rather
// than failing the reply.
std::string compact_json(const nlohmann::ordered_json& value);

}  // namespace calvex::setup_installer
