/*
 * Builds the user's base folders from environment variables and maps scope variables to them.
 * from_environment reads the Windows folder variables, or the XDG variables with home-relative
 * fallbacks. base_folder_resolver captures the result and the identifier and answers one variable
 * name at a time. Unknown names and folders that could not be found give nullopt.
 */
#include "shell/plugins/fs/folders.hpp"

#include "platform/env.hpp"
#include "platform/paths.hpp"

namespace calvex::shell {

namespace fs = std::filesystem;

namespace {

// An absolute folder from a variable; relative values are ignored, as the XDG
// rules say.
std::optional<fs::path> env_folder(std::string_view name) {
  auto text = platform::env_text(name);
  // Unset or empty variables count as absent, so HOME="" leaves home unset.
  if (!text || text->empty()) return std::nullopt;
  fs::path folder = platform::path_from_utf8(*text);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

std::optional<fs::path> under(const std::optional<fs::path>& base, std::string_view rest) {
  if (!base) return std::nullopt;
  return *base / fs::path(rest);
}

}  // namespace

UserFolders UserFolders::from_environment() {
  UserFolders folders;
#ifdef _WIN32
  folders.home = env_folder("USERPROFILE");
  folders.config = env_folder("APPDATA");
  folders.data = folders.config;
  folders.local_data = env_folder("LOCALAPPDATA");
  folders.cache = folders.local_data;
  folders.temp = env_folder("TEMP");
#else
  folders.home = env_folder("HOME");
  folders.config = env_folder("XDG_CONFIG_HOME");
  // The XDG fallbacks apply only when the variable is missing or relative, and they need home
  // themselves. Without HOME, config, data and cache all stay empty.
  if (!folders.config) folders.config = under(folders.home, ".config");
  folders.data = env_folder("XDG_DATA_HOME");
  if (!folders.data) folders.data = under(folders.home, ".local/share");
  folders.local_data = folders.data;
  folders.cache = env_folder("XDG_CACHE_HOME");
  if (!folders.cache) folders.cache = under(folders.home, ".cache");
  folders.temp = env_folder("TMPDIR");
  // On this branch temp alone has a fixed fallback, so it is present even with an empty
  // environment.
  if (!folders.temp) folders.temp = fs::path("/tmp");
#endif
  return folders;
}

BaseFolderResolver base_folder_resolver(UserFolders folders, std::string identifier) {
  return [folders = std::move(folders),
          identifier = std::move(identifier)](std::string_view variable) -> std::optional<fs::path> {
    // An identifier that is no single folder name names no application folder.
    const bool usable = !identifier.empty() && identifier != "." && identifier != ".." &&
                        identifier.find_first_of("/\\") == std::string::npos;
    // Application folders need a usable identifier. An identifier of "a/b" makes APPCONFIG and the
    // other application folders resolve to nothing, while HOME still resolves.
    auto app = [&](const std::optional<fs::path>& base) {
      return usable ? under(base, identifier) : std::nullopt;
    };
    if (variable == "APPCONFIG") return app(folders.config);
    if (variable == "APPDATA") return app(folders.data);
    if (variable == "APPLOCALDATA") return app(folders.local_data);
    if (variable == "APPCACHE") return app(folders.cache);
    if (variable == "APPLOG") {
      // APPLOG is the logs folder inside the application's local data folder. With local data
      // /home/u/.local/share and identifier app, it gives /home/u/.local/share/app/logs.
      auto base = app(folders.local_data);
      return base ? std::optional(*base / "logs") : std::nullopt;
    }
    if (variable == "HOME") return folders.home;
    if (variable == "CONFIG") return folders.config;
    if (variable == "DATA") return folders.data;
    if (variable == "LOCALDATA") return folders.local_data;
    if (variable == "CACHE") return folders.cache;
    if (variable == "TEMP") return folders.temp;
    return std::nullopt;
  };
}

}  // namespace calvex::shell
