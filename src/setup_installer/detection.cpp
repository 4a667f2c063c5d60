/*
 * Finds an installed copy: the Uninstall entry under the machine hive, then under the user hive,
 * then the default folder. A candidate counts only when the program file exists in its folder. The
 * version comes from the registry, or else from version.txt, and the setup path is filled in when
 * that file is there. The first candidate that counts wins; with none, the result is
 * not_installed().
 */
#include "setup_installer/detection.hpp"

#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "setup_installer/file_io.hpp"
#include "setup_installer/path_rules.hpp"

namespace calvex::setup_installer {
namespace {

// White space first, then every trailing separator.
std::string trim_install_location(std::string_view text) {
  std::string_view trimmed = platform::trim_unicode_whitespace(text);
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.remove_suffix(1);
  return std::string(trimmed);
}

std::optional<std::string> read_version_file(std::string_view folder) {
  const auto bytes = read_file(path_from_text(join_path(folder, "version.txt")));
  // A missing, unreadable or non-UTF-8 file just means there is no version.
  if (!bytes || !platform::is_valid_utf8(*bytes)) return std::nullopt;
  const std::string_view trimmed = platform::trim_unicode_whitespace(*bytes);
  // A file holding only white space gives no version either.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::optional<InstallState> probe_install_dir(std::string_view folder, bool machine_wide,
                                              std::optional<std::string> version) {
  const std::string exe = join_path(folder, app_exe_name);
  // Without the program file the folder is not an installation, even when a registry entry names
  // it.
  if (!platform::is_file(path_from_text(exe))) return std::nullopt;
  // A registry version is kept even when it is empty; only a missing one falls back to
  // version.txt.
  if (!version) version = read_version_file(folder);
  const std::string setup = join_path(folder, setup_exe_name);
  std::optional<std::string> setup_path;
  if (platform::is_file(path_from_text(setup))) setup_path = setup;
  return InstallState{true, std::string(folder), std::move(version), exe, std::move(setup_path), machine_wide};
}

std::optional<InstallState> read_uninstall_entry(const platform::Registry& registry,
                                                 platform::RegistryHive hive, bool machine_wide) {
  const auto key = registry.open_key(hive, uninstall_key_path);
  if (!key) return std::nullopt;
  const auto location = platform::read_registry_text(*key, "InstallLocation");
  if (!location) return std::nullopt;
  const std::string folder = trim_install_location(*location);
  // An empty location is rejected here, so an entry without a folder is never probed.
  if (folder.empty()) return std::nullopt;
  // DisplayVersion as stored: neither trimmed nor dropped when empty.
  auto version = platform::read_registry_text(*key, "DisplayVersion");
  return probe_install_dir(folder, machine_wide, std::move(version));
}

InstallState detect_install(const platform::Registry& registry) {
  // Machine-wide comes first; the user entry is used only when the machine entry is missing or its
  // folder lacks the program.
  if (auto state = read_uninstall_entry(registry, platform::RegistryHive::local_machine, true)) return *state;
  if (auto state = read_uninstall_entry(registry, platform::RegistryHive::current_user, false)) return *state;
  // A copy found only in the default folder counts as machine-wide, with its version read from
  // version.txt.
  if (auto state = probe_install_dir(default_install_dir(), true, std::nullopt)) return *state;
  return not_installed();
}

InstallState detect_install() { return detect_install(platform::system_registry()); }

// Joined in the base's own style: the default "C:\Program Files" gets a backslash on every
// host, as the folder field and its hint show it.
std::string default_install_dir() {
  const std::string base = program_files_base();
  return join_path(path_style_of(base), base, product_folder_name);
}

}  // namespace calvex::setup_installer
