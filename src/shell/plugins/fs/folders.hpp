#pragma once
// Which folder each base-folder variable of the file-system scope denotes on
// this machine. The five application folders are the application identifier's
// folders under the user's configuration, data and cache folders; a variable
// this machine has no folder for resolves to nothing, so patterns using it
// match no path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/acl/path_scope.hpp"

namespace calvex::shell {

// The user's folders as the environment names them (XDG on Linux, the known
// folders' variables on Windows).
struct UserFolders {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> config;      // XDG_CONFIG_HOME / %APPDATA%
  std::optional<std::filesystem::path> data;        // XDG_DATA_HOME / %APPDATA%
  std::optional<std::filesystem::path> local_data;  // XDG_DATA_HOME / %LOCALAPPDATA%
  std::optional<std::filesystem::path> cache;       // XDG_CACHE_HOME / %LOCALAPPDATA%
  std::optional<std::filesystem::path> temp;

  static UserFolders from_environment();
};

BaseFolderResolver base_folder_resolver(UserFolders folders, std::string identifier);

}  // namespace calvex::shell
