#include "shell/plugins/fs/webview_data.hpp"

#include <span>
#include <system_error>
#include <utility>

#include "platform/paths.hpp"

namespace calvex::shell {
namespace fs = std::filesystem;
namespace {

// What the engine wrote straight into the application folders before: into
// $APPLOCALDATA (its data folder then) and $APPCACHE (its cache folder then).
constexpr std::string_view earlier_data_entries[] = {
    "cookies.sqlite",  "cookies.sqlite-wal", "cookies.sqlite-shm", "cookies.sqlite-journal",
    "cookies",         "localstorage",       "storage",            "databases",
    "indexeddb",       "serviceworkers",     "mediakeys",          "deviceidhashsalts",
    "itp",             "CacheStorage",       "WebKitCache",        "hsts-storage.sqlite",
};
constexpr std::string_view earlier_cache_entries[] = {
    "WebKitCache", "CacheStorage", "hsts-storage.sqlite", "hsts-storage.sqlite-wal", "hsts-storage.sqlite-shm",
    "hsts-storage.sqlite-journal", "applications",
};

constexpr std::string_view moving_folder_name = "moving";

bool exists_here(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Where a copy across file systems gathers before it is put in place.
fs::path partial_name(const fs::path& to) { return to.parent_path() / (to.filename().string() + ".partial"); }

// Renames; across file systems copies under a temporary name, puts the copy
// in place once it is complete, then removes the original. Killed at any
// point, it leaves the original whole (beside at most a partial copy, which
// the next try starts afresh), or the complete copy in place beside what is
// left of the original, which the next try only removes.
std::error_code move_entry(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (exists_here(to)) {
    fs::remove_all(from, ec);
    return ec;
  }
  fs::rename(from, to, ec);
  if (ec != std::errc::cross_device_link) return ec;
  const fs::path partial = partial_name(to);
  ec.clear();
  fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (!ec) fs::rename(partial, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    return ec;
  }
  fs::remove_all(from, ec);
  return ec;
}

}  // namespace

std::optional<WebviewDataFolders> webview_data_folders(const BaseFolderResolver& folders) {
  auto local = folders ? folders("APPLOCALDATA") : std::nullopt;
  if (!local) return std::nullopt;
  const fs::path root = *local / fs::path(webview_data_folder_name);
  return WebviewDataFolders{root, root / "data", root / "cache"};
}

std::vector<std::string> webview_data_denied_patterns() {
  const std::string folder = "$APPLOCALDATA/" + std::string(webview_data_folder_name);
  std::vector<std::string> denied = {folder, folder + "/**"};
  for (const auto& groups : {std::pair{"$APPLOCALDATA/", std::span<const std::string_view>(earlier_data_entries)},
                             std::pair{"$APPCACHE/", std::span<const std::string_view>(earlier_cache_entries)}}) {
    for (const auto name : groups.second) {
      denied.push_back(groups.first + std::string(name));
      denied.push_back(groups.first + std::string(name) + "/**");
    }
  }
  return denied;
}

std::vector<std::string> move_earlier_webview_data(const BaseFolderResolver& folders) {
  std::vector<std::string> left;
  const auto target = webview_data_folders(folders);
  const auto earlier_data = folders ? folders("APPLOCALDATA") : std::nullopt;
  const auto earlier_cache = folders ? folders("APPCACHE") : std::nullopt;
  if (!target || exists_here(target->data)) return left;

  const fs::path moving = target->root / fs::path(moving_folder_name);
  std::error_code ec;
  fs::create_directories(moving / "data", ec);
  if (!ec) fs::create_directories(moving / "cache", ec);
  if (ec) return {platform::path_display(moving) + ": " + ec.message()};

  auto gather = [&](const std::optional<fs::path>& from, std::span<const std::string_view> names,
                    const fs::path& into) {
    if (!from) return;
    for (const auto name : names) {
      const fs::path source = *from / fs::path(name);
      const fs::path destination = into / fs::path(name);
      std::error_code ignored;
      fs::remove_all(partial_name(destination), ignored);  // an interrupted copy starts afresh
      if (!exists_here(source)) continue;
      if (const auto error = move_entry(source, destination)) {
        left.push_back(platform::path_display(source) + ": " + error.message());
      }
    }
  };
  gather(earlier_data, earlier_data_entries, moving / "data");
  gather(earlier_cache, earlier_cache_entries, moving / "cache");

  // The cache first: the data folder's arrival marks the move as done.
  if (!exists_here(target->cache)) fs::rename(moving / "cache", target->cache, ec);
  if (!ec) fs::rename(moving / "data", target->data, ec);
  if (ec) {
    left.push_back(platform::path_display(target->root) + ": " + ec.message());
    return left;
  }
  fs::remove_all(moving, ec);
  return left;
}

}  // namespace calvex::shell
