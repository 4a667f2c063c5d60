#pragma once
// The web context all windows share: a persistent profile per application
// identifier, the `calvex` and `ipc` schemes, and automation when asked for.

#include <expected>
#include <filesystem>
#include <string>

#include "shell/context/config.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/plugins/fs/webview_data.hpp"

namespace calvex::shell::gtk {

class GtkRuntime;

// The engine's data and cache folders, both inside the one web view folder of
// the application ($APPLOCALDATA/EBWebView, see shell/plugins/fs/webview_data.hpp);
// an earlier layout's data is moved there first. Fails for an identifier that
// cannot name a folder.
std::expected<WebviewDataFolders, std::string> profile_folders(std::string_view identifier);

std::expected<GObjectPtr<WebKitWebContext>, std::string> create_web_context(
    const AppConfiguration& configuration, bool automation);

// Connects the schemes and the automation session to the runtime.
void attach_runtime(WebKitWebContext* context, GtkRuntime& runtime);

// Cookies of framed pages from other sites are kept when the window's browser
// arguments switch off the third-party cookie phase-out (the framed ERP web UI
// needs its session cookie); otherwise WebKit's default policy applies.
void apply_cookie_policy(WebKitWebContext* context, const WindowSettings& settings);
bool keeps_third_party_cookies(const WindowSettings& settings);

}  // namespace calvex::shell::gtk
