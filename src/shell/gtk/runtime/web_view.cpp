#include "shell/gtk/runtime/web_view.hpp"

#include "shell/acl/app_origin.hpp"
#include "shell/gtk/runtime/drawing_path.hpp"
#include "shell/core/app_core.hpp"
#include "shell/ipc/bridge_script.hpp"
#include "shell/gtk/downloads/download_gestures.hpp"
#include "shell/gtk/frame/frame_downloads.hpp"
#include "shell/gtk/frame/frame_errors.hpp"
#include "shell/gtk/hang/hung_page_offer.hpp"
#include "shell/gtk/runtime/gtk_runtime.hpp"
#include "shell/ipc/endpoint.hpp"
#include "shell/gtk/dialogs/print_dialog.hpp"
#include "shell/gtk/dialogs/script_dialogs.hpp"
#include "shell/gtk/dialogs/leave_question.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* label_key = "calvex-label";

// Navigation lock. The main frame stays on the app origin; frames may show
// outside pages (the ERP web UI), which the page's policy already limits, but
// never one of ours.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
      const char* uri = webkit_uri_request_get_uri(request);
      // Our pages are only ever the top document: inside a frame, a page of
      // another origin could put them to work with the app origin's rights.
      // No frame gets anything of our scheme, which the engine gives an origin
      // of ours. Frame loads are the only responses decided here besides the
      // main frame's.
      const bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response);
      const bool allowed = main_frame ? is_app_page(uri) : !has_app_scheme(uri);
      if (!allowed) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// A main frame that still ended up elsewhere (a load without a response,
// such as about:blank) is sent back to the window's page.
void on_load_committed(WebKitWebView* view, WebKitLoadEvent event, gpointer start) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !is_app_page(uri)) {
    webkit_web_view_load_uri(view, static_cast<const char*>(start));
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

std::string start_url(const WindowSettings& settings) {
  if (settings.url.kind == WindowUrl::Kind::external) return settings.url.value;
  std::string_view page = settings.url.value;
  while (page.starts_with('/')) page.remove_prefix(1);
  return std::string(app_origin) + "/" + std::string(page);
}

std::string web_view_label(WebKitWebView* view) {
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), label_key));
  return label ? label : "";
}

GObjectPtr<WebKitWebView> create_web_view(GtkRuntime& runtime, const WindowSettings& settings) {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string source =
      page_start_script(settings.label, settings.label, runtime.app().core().page_script);
  UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                              nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());
  refuse_blob_and_data_frame_documents(content.get());
  tell_app_page_how_it_is_drawn(content.get());

  auto web_settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings.get(), FALSE);
  webkit_settings_set_enable_javascript(web_settings.get(), !settings.javascript_disabled);
  webkit_settings_set_enable_developer_extras(web_settings.get(), settings.devtools.value_or(false));
  if (settings.user_agent) webkit_settings_set_user_agent(web_settings.get(), settings.user_agent->c_str());

  auto view = GObjectPtr<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", runtime.web_context(), "user-content-manager",
      content.get(), "settings", web_settings.get(), "is-controlled-by-automation",
      runtime.options().automation ? TRUE : FALSE, nullptr)));
  g_object_set_data_full(G_OBJECT(view.get()), label_key, g_strdup(settings.label.c_str()), g_free);

  if (settings.background_color) {
    const auto& c = *settings.background_color;
    const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view.get(), &rgba);
  }

  const std::string url = start_url(settings);
  g_signal_connect(view.get(), "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view.get(), "create", G_CALLBACK(on_create), nullptr);
  show_frame_errors(view.get());
  name_script_dialog_sources(view.get(), content.get());
  follow_leave_questions(view.get());
  protect_print_dialogs(view.get());
  watch_download_gestures(view.get(), content.get());
  if (is_app_page(url)) {
    offer_to_leave_hung_page(view.get(), {url, runtime.options().forget_on_leaving_hung_page});
    g_signal_connect_data(view.get(), "load-changed", G_CALLBACK(on_load_committed),
                          g_strdup(url.c_str()),
                          [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags{});
  }
  webkit_web_view_load_uri(view.get(), url.c_str());
  return view;
}

}  // namespace calvex::shell::gtk
