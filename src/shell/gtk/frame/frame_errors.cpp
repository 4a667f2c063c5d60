#include "shell/gtk/frame/frame_errors.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "shell/gtk/frame/frame_error_page.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

// Runs in a script world of its own in the top document: the page's scripts
// neither see nor replace it. The frame that failed is one of the page's frames
// still holding its first empty document with the failed address; a frame that
// shows a page holds another origin's document, which is out of reach here.
// Without any sandbox permission the error document gets an opaque origin and
// runs nothing, and setting it is a navigation, so the frame's load event fires.
constexpr std::string_view show_in_frame = R"js(
let failed;
try { failed = new URL(url).href; } catch { return; }
for (const frame of document.querySelectorAll('iframe')) {
  const held = frame.contentDocument;
  if (!held || held.URL !== 'about:blank') continue;
  let wanted;
  try { wanted = new URL(frame.src).href; } catch { continue; }
  if (wanted !== failed) continue;
  frame.setAttribute('sandbox', '');
  frame.srcdoc = page;
}
)js";

constexpr const char* script_world = "calvex-frame-errors";

struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

// The view and the address a frame asked for, kept with the load's resource.
// A load that has not failed is the engine's, however long it takes: a slow
// server (a development server compiling its first page, a body that trickles)
// still shows its page, and the page's loading state and reload stay meanwhile.
struct FrameLoad {
  GWeakRef view;
  std::string url;

  FrameLoad(WebKitWebView* v, std::string u) : url(std::move(u)) { g_weak_ref_init(&view, v); }
  ~FrameLoad() { g_weak_ref_clear(&view); }
  FrameLoad(const FrameLoad&) = delete;
  FrameLoad& operator=(const FrameLoad&) = delete;
};

void show_error_document(const FrameLoad& load, FrameFailure failure, std::string_view detail) {
  auto view = GObjectPtr<WebKitWebView>::adopt(
      static_cast<WebKitWebView*>(g_weak_ref_get(const_cast<GWeakRef*>(&load.view))));
  if (!view) return;
  const std::string page = frame_error_page(failure, load.url, detail);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "url", "s", load.url.c_str());
  g_variant_dict_insert(&arguments, "page", "s", page.c_str());
  std::unique_ptr<GVariant, GVariantUnref> packed(g_variant_ref_sink(g_variant_dict_end(&arguments)));
  webkit_web_view_call_async_javascript_function(view.get(), show_in_frame.data(),
                                                 static_cast<gssize>(show_in_frame.size()),
                                                 packed.get(), script_world, nullptr, nullptr,
                                                 nullptr, nullptr);
}

void on_failed(WebKitWebResource*, GError* error, gpointer data) {
  const auto& load = *static_cast<FrameLoad*>(data);
  if (!error) return;
  if (const auto failure = frame_failure_of(*error)) show_error_document(load, *failure, error->message);
}

void on_failed_with_tls_errors(WebKitWebResource*, GTlsCertificate*, GTlsCertificateFlags errors,
                               gpointer data) {
  const auto& load = *static_cast<FrameLoad*>(data);
  show_error_document(load, FrameFailure::untrusted_certificate, certificate_problem(errors));
}

// Whether a request loads a document into a frame. Secure destinations name
// it; for others the engine's document Accept header tells, while images,
// scripts and the page's own fetches ask for other types.
bool loads_frame_document(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (!headers) return false;
  if (const char* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest")) {
    return g_ascii_strcasecmp(destination, "iframe") == 0 ||
           g_ascii_strcasecmp(destination, "frame") == 0;
  }
  const char* accept = soup_message_headers_get_one(headers, "Accept");
  return accept && g_str_has_prefix(accept, "text/html");
}

void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource,
                              WebKitURIRequest* request, gpointer) {
  if (resource == webkit_web_view_get_main_resource(view) || !loads_frame_document(request)) return;
  // The address the frame asked for, before any redirect: the one its element
  // names. It lives as long as the resource.
  auto* load = new FrameLoad(view, webkit_uri_request_get_uri(request));
  g_object_set_data_full(G_OBJECT(resource), "calvex-frame-load", load,
                         [](gpointer data) { delete static_cast<FrameLoad*>(data); });
  g_signal_connect(resource, "failed", G_CALLBACK(on_failed), load);
  g_signal_connect(resource, "failed-with-tls-errors", G_CALLBACK(on_failed_with_tls_errors), load);
}

}  // namespace

void show_frame_errors(WebKitWebView* view) {
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), nullptr);
}

}  // namespace calvex::shell::gtk
