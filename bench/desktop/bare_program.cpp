// The floor the whole-program benchmarks compare with: a bare WebKitGTK
// program. A frameless window of the given size shows one page from a custom
// scheme that answers with a content-security policy header, and the program
// ends when that page has loaded (with --stay it keeps running until a signal).
// Its page is one flat colour (the start benchmark waits for it on the screen).
// With --page-dir it serves that folder's index.html and the files below it
// instead (the React floor of the memory benchmark), under the same policy.
// With --input the page is one focused text field, light text on dark as the
// connect form's (the typing benchmark's floor).
// With --echo BATCHES:SIZE it is the engine's floor of a command round trip:
// an `echo` scheme answers a JSON POST with its own body, as the program's
// commands are sent (with the same cross-origin preflight), and the page times
// BATCHES batches of SIZE calls one after the other with its own clock; the
// program prints the milliseconds per call of each batch as one JSON line on
// standard output and ends.
// With --url it shows that address itself, and with --framed that address in
// a frame filling its own page: the engine's floor of scrolling a page, and of
// scrolling it in a frame.
// With --opening URL it is the engine's floor of opening an instance: a page in
// the connect button's colour; a click on it sends a request to the `echo`
// scheme, each answer the next, five in a row (the connect form's round trips
// through the native HTTP client), then the page is replaced by a frame of URL
// filling it (the switch to the application view). The benchmark sees the
// requests at the scheme (the load probe's trace) and the frame's at the
// instance.
//
//   bare-webkit-program [--width W] [--height H] [--stay] [--page-dir DIR]
//                       [--echo BATCHES:SIZE] [--input] [--url URL | --framed URL]
//                       [--opening URL]
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view page =
    "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body bgcolor=\"#1e5aa8\"><p>bare</p></body></html>";

// The policy allows no inline style: the field's look comes from input.css.
constexpr std::string_view input_page =
    "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>bare</title>"
    "<link rel=\"stylesheet\" href=\"input.css\"></head>"
    "<body><input id=\"field\" type=\"url\" autocomplete=\"off\" spellcheck=\"false\" autofocus></body></html>";
constexpr std::string_view input_style =
    "body{margin:0;padding:120px;background:#09090b}"
    "input{width:420px;height:44px;padding:0 12px;border:1px solid #3f3f46;border-radius:14px;"
    "background:#09090b;color:#f4f4f5;font:14px sans-serif;outline:none}";

const char* page_dir = nullptr;
bool input_mode = false;
const char* echo_batches = nullptr;  // "BATCHES:SIZE"
const char* framed_url = nullptr;
const char* opening_url = nullptr;

constexpr std::string_view opening_page =
    "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>bare</title>"
    "<link rel=\"stylesheet\" href=\"opening.css\"><script src=\"opening.js\"></script></head>"
    "<body><button id=\"go\">Verbinden</button></body></html>";
constexpr std::string_view opening_style =
    "html,body{margin:0;height:100%;overflow:hidden;background:#09090b}"
    "button{display:block;width:100%;height:100%;border:0;background:#10b981;color:#09090b;font:600 14px sans-serif}"
    "iframe{display:block;width:100%;height:100%;border:0}";
// The frame's address is the page's query; each call is sent when the one before has
// been answered, as the connect form's are.
constexpr std::string_view opening_script = R"js(
addEventListener('DOMContentLoaded', () => {
  const target = new URLSearchParams(location.search).get('frame');
  const call = (step) => fetch('echo://localhost/step-' + step, {
    method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' },
  }).then((r) => r.json());
  document.getElementById('go').addEventListener('click', async () => {
    for (let step = 1; step <= 5; step++) await call(step);
    const frame = document.createElement('iframe');
    frame.src = target;
    document.body.replaceChildren(frame);
  }, { once: true });
});
)js";

// The frame's address comes from the command line: the benchmark's own.
std::string framed_page() {
  return std::string("<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>bare</title>"
                     "<link rel=\"stylesheet\" href=\"framed.css\"></head><body><iframe src=\"") +
         framed_url + "\"></iframe></body></html>";
}
constexpr std::string_view framed_style =
    "html,body{margin:0;height:100%;overflow:hidden;background:#09090b}"
    "iframe{display:block;width:100%;height:100%;border:0}";

constexpr std::string_view echo_page =
    "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>echo</title>"
    "<script src=\"echo.js\"></script></head><body></body></html>";

// Batches of sequential calls, timed as a whole (the page's clock is coarse);
// the result goes out as the document's title.
constexpr std::string_view echo_script = R"js(
(async () => {
  const [batches, size] = new URLSearchParams(location.search).get('batches').split(':').map(Number);
  const call = () => fetch('echo://localhost/setup_package_version', {
    method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' },
  }).then((r) => r.json());
  const perCall = [];
  for (let b = 0; b < batches; b++) {
    const start = performance.now();
    for (let i = 0; i < size; i++) await call();
    perCall.push((performance.now() - start) / size);
  }
  document.title = JSON.stringify({ perCall });
})().catch((e) => { document.title = JSON.stringify({ error: String(e) }); });
)js";

// A path below the page folder: plain names only, nothing that climbs out.
bool plain_path(std::string_view path) {
  if (path.size() < 2 || path[0] != '/' || path.find("..") != std::string_view::npos) return false;
  for (const char c : path) {
    if (!g_ascii_isalnum(c) && c != '/' && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

void answer(WebKitURISchemeRequest* request, gchar* data, gsize size, const char* type) {
  GInputStream* body =
      g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(body, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy = echo_batches ? "default-src 'self'; connect-src echo:"
                             : framed_url ? std::string("default-src 'self'; frame-src ") + framed_url
                             : opening_url ? std::string("default-src 'self'; connect-src echo:; frame-src ") + opening_url
                                           : "default-src 'self'";
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
}

// The call's body read whole in the turn it arrives (it is already in
// memory), and sent back.
void serve_echo(WebKitURISchemeRequest* request, gpointer) {
  constexpr const char* page_origin = "bare://localhost";
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", page_origin);
  GString* body = g_string_new(nullptr);
  int status = 200;
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "OPTIONS") == 0) {
    status = 204;
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
    soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
  } else if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
    char chunk[16 * 1024];
    for (gssize n; (n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0;) {
      g_string_append_len(body, chunk, n);
    }
    g_object_unref(stream);
  }
  const gsize size = body->len;
  GInputStream* stream =
      g_memory_input_stream_new_from_data(g_string_free(body, FALSE), static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  if (echo_batches) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (path == "/echo.js") {
      return answer(request, g_strndup(echo_script.data(), echo_script.size()), echo_script.size(),
                    "text/javascript");
    }
    return answer(request, g_strndup(echo_page.data(), echo_page.size()), echo_page.size(), "text/html");
  }
  if (opening_url) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    const std::string_view body = path == "/opening.css" ? opening_style
                                  : path == "/opening.js" ? opening_script
                                                          : opening_page;
    const char* type = path == "/opening.css" ? "text/css"
                       : path == "/opening.js" ? "text/javascript"
                                               : "text/html";
    return answer(request, g_strndup(body.data(), body.size()), body.size(), type);
  }
  if (framed_url) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (path == "/framed.css") {
      return answer(request, g_strndup(framed_style.data(), framed_style.size()), framed_style.size(), "text/css");
    }
    const std::string body = framed_page();
    return answer(request, g_strndup(body.data(), body.size()), body.size(), "text/html");
  }
  if (input_mode) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    const std::string_view body = path == "/input.css" ? input_style : input_page;
    return answer(request, g_strndup(body.data(), body.size()), body.size(),
                  path == "/input.css" ? "text/css" : "text/html");
  }
  if (!page_dir) {
    return answer(request, g_strndup(page.data(), page.size()), page.size(), "text/html");
  }
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  gchar* data = nullptr;
  gsize size = 0;
  const std::string file = std::string(page_dir) + std::string(path);
  if (!plain_path(path) || !g_file_get_contents(file.c_str(), &data, &size, nullptr)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", file.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* type = path.ends_with(".html") ? "text/html"
                     : path.ends_with(".js") ? "text/javascript"
                                             : "application/octet-stream";
  answer(request, data, size, type);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer stay) {
  if (event == WEBKIT_LOAD_FINISHED && !GPOINTER_TO_INT(stay)) gtk_main_quit();
}

// The echo page's result, once it is there.
void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (!title || title[0] != '{') return;
  std::printf("%s\n", title);
  std::fflush(stdout);
  gtk_main_quit();
}

gboolean on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1440;
  int height = 900;
  bool stay = false;
  const char* direct_url = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--stay") stay = true;
    if (arg == "--width" && i + 1 < argc) width = std::atoi(argv[++i]);
    if (arg == "--height" && i + 1 < argc) height = std::atoi(argv[++i]);
    if (arg == "--page-dir" && i + 1 < argc) page_dir = argv[++i];
    if (arg == "--echo" && i + 1 < argc) echo_batches = argv[++i];
    if (arg == "--input") input_mode = true;
    if (arg == "--url" && i + 1 < argc) direct_url = argv[++i];
    if (arg == "--framed" && i + 1 < argc) framed_url = argv[++i];
    if (arg == "--opening" && i + 1 < argc) opening_url = argv[++i];
  }
  if (!gtk_init_check(&argc, &argv)) return 1;

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  if (echo_batches || opening_url) {
    webkit_web_context_register_uri_scheme(context, "echo", serve_echo, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, "echo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "echo");
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), GINT_TO_POINTER(stay || echo_batches));
  if (echo_batches) g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, on_signal, nullptr);
  g_unix_signal_add(SIGINT, on_signal, nullptr);
  const std::string start = echo_batches ? std::string("bare://localhost/echo.html?batches=") + echo_batches
                            : direct_url ? std::string(direct_url)
                            : opening_url ? std::string("bare://localhost/opening.html?frame=") + opening_url
                                          : std::string("bare://localhost/index.html");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
