/*
 * Answers the engine's custom URL schemes. `calvex` serves embedded assets, but only to app-origin
 * pages. `ipc` decides access from the request head and reads a call's body only once
 * begin_ipc_request hands back a pending call, which is then answered later through a retained
 * request. Extra schemes read their body whole and answer in place. Every reply goes through
 * finish, which wraps the bytes in a memory stream and copies the header list onto the response.
 */
#include "shell/gtk/runtime/scheme_handlers.hpp"

#include <string>
#include <vector>
#include <utility>

#include "shell/acl/app_origin.hpp"
#include "shell/core/fatal.hpp"
#include "shell/assets/server.hpp"
#include "shell/context/context.hpp"
#include "shell/gtk/frame/frame_downloads.hpp"
#include "shell/gtk/runtime/gtk_runtime.hpp"
#include "shell/gtk/runtime/web_view.hpp"
#include "shell/gtk/runtime/call_body_reader.hpp"
#include "shell/ipc/body.hpp"
#include "shell/ipc/endpoint.hpp"

namespace calvex::shell::gtk {

namespace {

// The status is set without a reason phrase. A Content-Type entry is applied twice, as the
// response content type and as a raw header; the length passed is the exact byte count.
void finish(WebKitURISchemeRequest* request, int status,
            const std::vector<std::pair<std::string, std::string>>& headers, GBytesPtr body) {
  // The memory stream holds its own reference to the bytes, so `body` can go when this returns.
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  // Held by SoupHeadersPtr until the response takes it over below, so an early exit would free it.
  SoupHeadersPtr soup(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [name, value] : headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    soup_message_headers_append(soup.get(), name.c_str(), value.c_str());
  }
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response.get(), soup.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Copies the data, because the source buffers (`text`, `served.body`) are locals that end with the
// handler.
GBytesPtr bytes_of(const void* data, std::size_t size) {
  return GBytesPtr(g_bytes_new(data, size));
}

void serve_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  run_guarded([&] {
    const auto& context = static_cast<GtkRuntime*>(data)->app().context();
    // Only our pages are served: a URL with user info, a port or another
    // spelling of the host would get them an origin of ours elsewhere.
    if (!is_app_page(webkit_uri_scheme_request_get_uri(request))) {
      const std::string text = "not found";
      finish(request, 404, {{"Content-Type", "text/plain"}}, bytes_of(text.data(), text.size()));
      return;
    }
    auto served = serve_asset(*context.assets, context.configuration.app.security,
                              webkit_uri_scheme_request_get_path(request), frame_download_sources);
    std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", served.mime}};
    // The Content-Security-Policy header is sent only when serve_asset returned one; Content-Type
    // is always sent.
    if (served.csp) headers.emplace_back("Content-Security-Policy", std::move(*served.csp));
    finish(request, served.status, headers, bytes_of(served.body.data(), served.body.size()));
  });
}

// Tolerates a request without headers; an absent header comes back as nullopt, never as an empty
// string.
std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string(value);
}

// The reply's text becomes the response body as it is: a reply of tens of
// MiB is not copied again on the main loop.
GBytesPtr bytes_taking(std::string text) {
  // The string lives on the heap and is never moved again, so data() stays valid until GBytes
  // calls the free function with the last reference.
  auto* owned = new std::string(std::move(text));
  return GBytesPtr(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); },
                                              owned));
}

void finish_with(WebKitURISchemeRequest* request, IpcResponse response) {
  finish(request, response.status, response.headers, bytes_taking(std::move(response.body)));
}

// Both labels come from the same web view, since each window holds exactly one; the method falls
// back to "GET" when the engine gives none.
IpcHead head_of(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string label = web_view_label(webkit_uri_scheme_request_get_web_view(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return IpcHead{
      .method = method ? method : "GET",
      .path = webkit_uri_scheme_request_get_path(request),
      .origin = header(headers, "Origin"),
      .content_type = header(headers, "Content-Type"),
      .window_label = label,
      .webview_label = label,
  };
}

// Access is decided from the head; only an allowed call's body is read, and
// that without blocking the loop.
void serve_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  run_guarded([&] {
    auto& runtime = *static_cast<GtkRuntime*>(data);
    IpcHead head = head_of(request);
    // A wrong host gets a 400 before any access decision is made or any body is read.
    if (!is_local_address(webkit_uri_scheme_request_get_uri(request), ipc_scheme)) {
      return finish_with(request, ipc_text_response(400, head.origin, "unknown host"));
    }
    // The request is retained so the reply callback can finish it after this handler has returned,
    // for example once an asynchronous body read ends.
    auto keep = GObjectPtr<WebKitURISchemeRequest>::retain(request);
    auto pending = begin_ipc_request(runtime.app(), std::move(head),
                                     [keep](IpcResponse response) { finish_with(keep.get(), std::move(response)); });
    // A second reference goes to the body reader, which keeps it until the read ends, so the
    // request outlives both the reader and the reply.
    if (pending) read_call_body(GObjectPtr<WebKitURISchemeRequest>::retain(request), std::move(*pending));
  });
}

// Extra schemes (benchmark floors) answer in place from a body read whole.
void serve_custom_request(WebKitURISchemeRequest* request, gpointer data) {
  run_guarded([&] {
    const auto& scheme = *static_cast<const CustomScheme*>(data);
    IpcHead head = head_of(request);
    IpcRequest call{.method = head.method, .path = head.path, .origin = head.origin,
                    .content_type = head.content_type, .body = {},
                    .window_label = head.window_label, .webview_label = head.webview_label};
    // A blocking read on the main loop in 16 KiB chunks; the end of the stream and a read error
    // both stop the loop, and whatever arrived becomes the body.
    auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    std::uint8_t chunk[16 * 1024];
    for (gssize n; stream && (n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr)) > 0;) {
      // Checked before appending, so a body one byte over the limit gets a 413 and is never kept.
      if (call.body.size() + static_cast<gsize>(n) > max_call_body_bytes) {
        return finish_with(request, ipc_text_response(413, head.origin, body_too_large_text()));
      }
      call.body.insert(call.body.end(), chunk, chunk + n);
    }
    finish_with(request, scheme.respond(call));
  });
}

}  // namespace

void register_scheme_handlers(WebKitWebContext* context, GtkRuntime& runtime) {
  // No destroy notify is passed: the runtime pointer must outlive the context.
  webkit_web_context_register_uri_scheme(context, "calvex", serve_asset_request, &runtime, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", serve_ipc_request, &runtime, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const auto& scheme : runtime.options().extra_schemes) {
    // The scheme is registered as secure and CORS-enabled before its handler is installed.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
    // The options live in the runtime, as long as the context.
    webkit_web_context_register_uri_scheme(context, scheme.name.c_str(), serve_custom_request,
                                           const_cast<CustomScheme*>(&scheme), nullptr);
  }
}

}  // namespace calvex::shell::gtk
