/*
 * Builds the resolver for base-folder names such as APPDATA used by the file-system scope.
 * default_base_folders reads the environment once and fills a name-to-folder map by platform
 * rules. It then returns a lambda that owns the map, so later changes to the environment do not
 * affect it. A name missing from the map and a name whose folder could not be worked out both
 * resolve to nullopt.
 */
#include "shell/acl/base_folders.hpp"

#include <map>
#include <system_error>

#include "platform/env.hpp"
#include "platform/paths.hpp"

namespace calvex::shell {
namespace fs = std::filesystem;
namespace {

// An environment folder, only when it is absolute (a relative XDG value is invalid).
std::optional<fs::path> env_folder(std::string_view name) {
  auto value = platform::env_text(name);
  // Unset and empty values count as unset, and so do relative ones.
  if (!value || value->empty()) return std::nullopt;
  fs::path path = platform::path_from_utf8(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<fs::path> under(const std::optional<fs::path>& base, std::string_view child) {
  // An unknown base leaves every folder below it unknown, so with HOME unset and no XDG variable
  // the fallback folders stay empty.
  if (!base) return std::nullopt;
  return *base / platform::path_from_utf8(child);
}

}  // namespace

BaseFolderResolver default_base_folders(std::string identifier) {
  std::map<std::string, std::optional<fs::path>, std::less<>> folders;
#ifdef _WIN32
  const auto home = env_folder("USERPROFILE");
  const auto roaming = env_folder("APPDATA");
  const auto local = env_folder("LOCALAPPDATA");
  folders["CONFIG"] = roaming;
  folders["DATA"] = roaming;
  folders["LOCALDATA"] = local;
  folders["CACHE"] = local;
  folders["APPCONFIG"] = under(roaming, identifier);
  folders["APPDATA"] = under(roaming, identifier);
  folders["APPLOCALDATA"] = under(local, identifier);
  folders["APPCACHE"] = under(local, identifier);
  folders["APPLOG"] = under(under(local, identifier), "logs");
#else
  const auto home = env_folder("HOME");
  auto xdg = [&](std::string_view variable, std::string_view fallback) {
    // A set, absolute XDG variable wins; otherwise the folder falls back below HOME, e.g.
    // HOME=/home/a with XDG_CONFIG_HOME unset gives /home/a/.config.
    auto set = env_folder(variable);
    return set ? set : under(home, fallback);
  };
  const auto config = xdg("XDG_CONFIG_HOME", ".config");
  const auto data = xdg("XDG_DATA_HOME", ".local/share");
  const auto cache = xdg("XDG_CACHE_HOME", ".cache");
  folders["CONFIG"] = config;
  folders["DATA"] = data;
  folders["LOCALDATA"] = data;
  folders["CACHE"] = cache;
  folders["RUNTIME"] = env_folder("XDG_RUNTIME_DIR");
  folders["FONT"] = under(data, "fonts");
  folders["APPCONFIG"] = under(config, identifier);
  folders["APPDATA"] = under(data, identifier);
  folders["APPLOCALDATA"] = under(data, identifier);
  folders["APPCACHE"] = under(cache, identifier);
  folders["APPLOG"] = under(under(data, identifier), "logs");
#endif
  folders["HOME"] = home;
  std::error_code ec;
  // TEMP is left out when the temporary folder cannot be determined.
  if (fs::path temp = fs::temp_directory_path(ec); !ec) folders["TEMP"] = temp;
  // EXE and RESOURCE are both the executable's folder and are absent when that path is unknown.
  if (auto exe = platform::current_exe()) {
    folders["EXE"] = exe->parent_path();
    folders["RESOURCE"] = exe->parent_path();
  }
  // An identifier that could climb out of its base folder names no folder.
  if (identifier.empty() || identifier.find_first_of("/\\") != std::string::npos || identifier == "." ||
      identifier == "..") {
    // The entries are reset rather than erased; a lookup still finds the name and gets nullopt.
    for (auto name : {"APPCONFIG", "APPDATA", "APPLOCALDATA", "APPCACHE", "APPLOG"}) folders[name].reset();
  }
  return [folders = std::move(folders)](std::string_view name) -> std::optional<fs::path> {
    auto it = folders.find(name);
    return it == folders.end() ? std::nullopt : it->second;
  };
}

}  // namespace calvex::shell
