#pragma once
// The configuration record of one build.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/context/security.hpp"
#include "shell/acl/url.hpp"
#include "shell/context/window.hpp"

namespace calvex::shell {

struct AppSection {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool has_tray_icon = false;                        // the program has none
  std::optional<std::string> app_directories_override;  // unset: default folders
  bool macos_private_api = false;
  bool with_global_api = false;  // pages reach the host through the internal IPC object only
  bool enable_gtk_app_id = false;
};

struct BuildSection {
  ParsedUrl dev_url;
  std::string frontend_dist;  // relative to the configuration folder
};

struct BundleSection {
  std::vector<std::string> icons;
  // Windows: no fixed WebView2 runtime folder, the system runtime serves.
  std::optional<std::string> webview_fixed_runtime_path;
};

struct AppConfiguration {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  std::map<std::string, nlohmann::ordered_json> plugins;

  // The window with this label, or null.
  const WindowSettings* window(std::string_view label) const;
};

}  // namespace calvex::shell
