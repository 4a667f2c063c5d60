/*
 * Builds the WebKit web context that all windows share and wires it to the runtime.
 * profile_folders resolves the engine's data and cache folders from the application identifier and
 * moves an earlier layout's data into them. create_web_context then puts a website data manager on
 * those folders, builds a context over it, stores cookies in SQLite inside the profile and marks
 * both schemes secure. attach_runtime takes that context and adds the scheme handlers, download
 * handling and, when automation is on, the automation session hook. apply_cookie_policy runs per
 * window and loosens the cookie accept policy only when the window's browser arguments ask for it.
 */
#include "shell/gtk/runtime/web_context.hpp"

#include "shell/gtk/downloads/downloads.hpp"
#include "shell/gtk/runtime/gtk_runtime.hpp"
#include "shell/gtk/runtime/scheme_handlers.hpp"
#include "shell/plugins/fs/folders.hpp"

namespace calvex::shell::gtk {

std::expected<WebviewDataFolders, std::string> profile_folders(std::string_view identifier) {
  // The same folders the file-system plugin resolves, so what it denies is
  // exactly where the engine writes.
  const auto folders = base_folder_resolver(UserFolders::from_environment(), std::string(identifier));
  // An empty result means the identifier names no usable folder. The move below runs only after
  // this check, so nothing is moved for such an identifier.
  auto profile = webview_data_folders(folders);
  if (!profile) {
    return std::unexpected("the identifier `" + std::string(identifier) +
                           "` cannot name a profile folder");
  }
  // Once, before the engine opens anything: an earlier layout's cookies and
  // local storage move into the folder.
  for (const auto& left : move_earlier_webview_data(folders)) {
    // Data that could not be moved is only warned about; the profile folders are still returned.
    g_warning("web view data not moved: %s", left.c_str());
  }
  return *profile;
}

std::expected<GObjectPtr<WebKitWebContext>, std::string> create_web_context(
    const AppConfiguration& configuration, bool automation) {
  auto folders = profile_folders(configuration.identifier);
  // The folder error text is passed through unchanged as the context's failure.
  if (!folders) return std::unexpected(std::move(folders.error()));

  // Both base directories lie inside the profile, so site data and caches go under it.
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", folders->data.c_str(), "base-cache-directory",
      folders->cache.c_str(), nullptr));
  webkit_website_data_manager_set_itp_enabled(manager.get(), FALSE);

  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_automation_allowed(context.get(), automation);

  // Cookies survive a restart like the rest of the profile, inside it.
  const auto cookies = folders->data / "cookies.sqlite";
  WebKitCookieManager* cookie_manager = webkit_web_context_get_cookie_manager(context.get());
  webkit_cookie_manager_set_persistent_storage(cookie_manager, cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Pages on these schemes are treated as secure origins, as pages served over https would be.
  webkit_security_manager_register_uri_scheme_as_secure(security, "calvex");
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  // Only `ipc` takes part in CORS, so pages can send cross-origin requests to it.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
  return context;
}

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkRuntime*>(data)->automation_web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& runtime = *static_cast<GtkRuntime*>(data);
  ApplicationInfoPtr info(webkit_application_info_new());
  const auto& package = runtime.app().context().package;
  webkit_application_info_set_name(info.get(), package.name.c_str());
  webkit_application_info_set_version(info.get(), static_cast<guint64>(package.version.major),
                                      static_cast<guint64>(package.version.minor),
                                      static_cast<guint64>(package.version.patch));
  webkit_automation_session_set_application_info(session, info.get());
  // Whenever the automation session asks for a new view, the runtime supplies one.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void attach_runtime(WebKitWebContext* context, GtkRuntime& runtime) {
  register_scheme_handlers(context, runtime);
  handle_downloads(context);
  if (runtime.options().automation) {
    // The runtime's address is the signal data, so the runtime must outlive the context's
    // automation sessions.
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &runtime);
  }
}

bool keeps_third_party_cookies(const WindowSettings& settings) {
  if (!settings.additional_browser_args) return false;
  const std::string_view args = *settings.additional_browser_args;
  constexpr std::string_view flag = "--disable-features=";
  // Every occurrence of the flag is checked, not just the first. For "--x
  // --disable-features=A,ThirdPartyCookiePhaseout --y", the list is cut at the space to
  // "A,ThirdPartyCookiePhaseout". "A" fails, its prefix is dropped, and the next item matches.
  for (std::size_t at = args.find(flag); at != std::string_view::npos;
       at = args.find(flag, at + 1)) {
    std::string_view features = args.substr(at + flag.size());
    features = features.substr(0, features.find(' '));
    while (!features.empty()) {
      const auto comma = features.find(',');
      // Only a whole item matches, so "ThirdPartyCookiePhaseoutX" does not.
      if (features.substr(0, comma) == "ThirdPartyCookiePhaseout") return true;
      if (comma == std::string_view::npos) break;
      features.remove_prefix(comma + 1);
    }
  }
  return false;
}

void apply_cookie_policy(WebKitWebContext* context, const WindowSettings& settings) {
  // Without the flag, the accept policy is left as WebKit set it.
  if (!keeps_third_party_cookies(settings)) return;
  webkit_cookie_manager_set_accept_policy(webkit_web_context_get_cookie_manager(context),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
}

}  // namespace calvex::shell::gtk
