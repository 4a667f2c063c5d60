#pragma once
// Where the web view keeps its own data: cookies, local storage (with the
// stored instance address), caches, HSTS, service workers and whatever later
// versions of the engine add. All of it lives in one folder inside
// $APPLOCALDATA, which the file-system plugin denies whole, so no new file of
// the engine can slip past a per-file list. The folder carries the name that
// the scope's own deny value for the web view's data names.
//
// An earlier layout let the engine write straight into $APPLOCALDATA and
// $APPCACHE; the move below brings those entries into the folder once, so an
// existing user keeps the stored instance address and the cookies.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/path_scope.hpp"

namespace calvex::shell {

inline constexpr std::string_view webview_data_folder_name = "EBWebView";

struct WebviewDataFolders {
  std::filesystem::path root;   // $APPLOCALDATA/EBWebView
  std::filesystem::path data;   // the engine's data folder, root/data
  std::filesystem::path cache;  // the engine's cache folder, root/cache
};

// nullopt when this machine has no $APPLOCALDATA for the application.
std::optional<WebviewDataFolders> webview_data_folders(const BaseFolderResolver& folders);

// Deny patterns: the folder itself and everything below it; then what an
// earlier layout left where the move could not take it.
std::vector<std::string> webview_data_denied_patterns();

// Moves the earlier layout's entries into the folder. Runs until the folder's
// data folder exists; an interrupted move goes on at the next start (it
// gathers in a folder inside the web view's folder, denied like the rest).
// Across file systems an entry is copied under a temporary name and takes its
// own only when the copy is complete, so no half copy passes for the entry.
// The result lists the entries that could not be moved; they stay denied.
std::vector<std::string> move_earlier_webview_data(const BaseFolderResolver& folders);

}  // namespace calvex::shell
