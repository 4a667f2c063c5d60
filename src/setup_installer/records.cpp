/*
 * Turns the installer records into nlohmann::ordered_json objects with camelCase keys and writes
 * them as compact text. The writers for nested records are reused in place, so a boot state holds
 * the cli, installed and update objects. ordered_json keeps keys in insertion order, and each
 * writer inserts them in the field order of its struct.
 */
#include "setup_installer/records.hpp"

namespace calvex::setup_installer {
namespace {

// An absent text becomes JSON null and its key stays present: not_installed() writes
// {"installed":false,"installDir":null,"version":null,"exePath":null,"setupPath":null,"machineWide":false}.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json_value(const InstallState& state) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["installed"] = state.installed;
  object["installDir"] = optional_text(state.install_dir);
  object["version"] = optional_text(state.version);
  object["exePath"] = optional_text(state.exe_path);
  object["setupPath"] = optional_text(state.setup_path);
  object["machineWide"] = state.machine_wide;
  return object;
}

nlohmann::ordered_json to_json_value(const UpdateInfo& info) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["current"] = info.current;
  object["available"] = info.available;
  object["updateAvailable"] = info.update_available;
  object["source"] = info.source;
  return object;
}

nlohmann::ordered_json to_json_value(const CliMode& mode) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["uninstall"] = mode.uninstall;
  object["maintain"] = mode.maintain;
  return object;
}

nlohmann::ordered_json to_json_value(const InstallResult& result) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["exePath"] = result.exe_path;
  object["installDir"] = result.install_dir;
  return object;
}

void serialize_update_field(nlohmann::ordered_json& object, const UpdateInfo& info) {
  object["update"] = to_json_value(info);
}

nlohmann::ordered_json to_json_value(const BootState& state) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["defaultInstallDir"] = state.default_install_dir;
  object["packageVersion"] = state.package_version;
  object["cli"] = to_json_value(state.cli);
  object["installed"] = to_json_value(state.installed);
  // Written last, after "installed", so the key order follows BootState's fields.
  serialize_update_field(object, state.update);
  return object;
}

std::string compact_json(const nlohmann::ordered_json& value) {
  // Indent -1 writes no newlines or spaces, and ensure_ascii false keeps non-ASCII text as UTF-8
  // bytes. The replace handler swaps invalid UTF-8 for U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Each wrapper builds the value and then dumps it; CliMode{true,false} gives
// {"uninstall":true,"maintain":false}.
std::string install_state_to_json(const InstallState& state) { return compact_json(to_json_value(state)); }
std::string update_info_to_json(const UpdateInfo& info) { return compact_json(to_json_value(info)); }
std::string cli_mode_to_json(const CliMode& mode) { return compact_json(to_json_value(mode)); }
std::string boot_state_to_json(const BootState& state) { return compact_json(to_json_value(state)); }
std::string install_result_to_json(const InstallResult& result) { return compact_json(to_json_value(result)); }

}  // namespace calvex::setup_installer
