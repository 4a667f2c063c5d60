// An observer preloaded into a WebKitGTK program (LD_PRELOAD), so that the
// programs measured need no switch of their own: it wraps
// webkit_web_view_load_uri to watch the first web view's loads and writes one
// line per event to standard error with the monotonic clock in nanoseconds,
//
//   calvex-probe committed <ns> <cpu-ns>
//   calvex-probe loaded <ns> <cpu-ns>
//   calvex-probe asset <ns> <cpu-ns>     CALVEX_PROBE_ASSET set: the first request
//                                        of a custom-scheme path containing it
//   calvex-probe reloaded <ns> <cpu-ns>  CALVEX_PROBE_RELOAD_MS set: every later
//                                        load, each started that many ms after
//                                        the one before finished
//   calvex-trace <ns> <what>              CALVEX_PROBE_TRACE set: every
//                                        custom-scheme request (its URI), its
//                                        answer ("answered <URI>"), every
//                                        policy decision the program takes and
//                                        every part of the window the web view
//                                        asks GTK to draw again ("damage x,y wxh")
//
// the same clock a measuring parent reads, followed by the CPU time this
// process has used so far (less sensitive to a busy machine than the clock).
// It links nothing but the C library and finds WebKit's and GLib's functions
// at run time: a process that does not use WebKit (a session-bus launcher in
// between) carries it for free and passes it on.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using LoadUri = void (*)(void*, const char*);
using SignalConnect = unsigned long (*)(void*, const char*, void (*)(), void*, void*, int);
using SchemeCallback = void (*)(void*, void*);
using DestroyNotify = void (*)(void*);
using RegisterScheme = void (*)(void*, const char*, SchemeCallback, void*, DestroyNotify);
using RequestPath = const char* (*)(void*);
using TimeoutAdd = unsigned (*)(unsigned, int (*)(void*), void*);
using Reload = void (*)(void*);

template <typename F>
F find(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// WebKitLoadEvent values of the public API.
constexpr int load_committed = 2;
constexpr int load_finished = 3;

void report(const char* what) {
  const auto ns = [](clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  };
  char line[128];
  const int size = std::snprintf(line, sizeof line, "calvex-probe %s %lld %lld\n", what,
                                 ns(CLOCK_MONOTONIC), ns(CLOCK_PROCESS_CPUTIME_ID));
  if (size > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(size));
}

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void trace(const char* what) {
  static const bool tracing = std::getenv("CALVEX_PROBE_TRACE") != nullptr;
  if (!tracing) return;
  char line[512];
  const int size = std::snprintf(line, sizeof line, "calvex-trace %lld %.400s\n", monotonic_ns(), what ? what : "?");
  if (size > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(size) < sizeof line ? static_cast<size_t>(size) : sizeof line - 1);
}

bool committed_seen = false;
bool finished_seen = false;

int reload(void* view) {
  static const auto reload_view = find<Reload>("webkit_web_view_reload");
  if (reload_view) reload_view(view);
  return 0;  // once
}

void on_load_changed(void* view, int event, void*) {
  if (event == load_committed && !committed_seen) {
    committed_seen = true;
    report("committed");
  } else if (event == load_finished) {
    report(finished_seen ? "reloaded" : "loaded");
    finished_seen = true;
    static const char* delay = std::getenv("CALVEX_PROBE_RELOAD_MS");
    static const auto timeout_add = find<TimeoutAdd>("g_timeout_add");
    if (delay && timeout_add) timeout_add(static_cast<unsigned>(std::atoi(delay)), reload, view);
  }
}

// The custom-scheme handlers, each passed on to through a slot of its own.
struct SchemeSlot {
  SchemeCallback callback;
  void* data;
  DestroyNotify destroy;
};
SchemeSlot slots[16];
int slots_used = 0;
bool asset_seen = false;

void on_scheme_request(void* request, void* data) {
  const auto& slot = *static_cast<SchemeSlot*>(data);
  static const char* asset = std::getenv("CALVEX_PROBE_ASSET");
  static const auto path_of = find<RequestPath>("webkit_uri_scheme_request_get_path");
  static const auto uri_of = find<RequestPath>("webkit_uri_scheme_request_get_uri");
  if (uri_of) trace(uri_of(request));
  if (!asset_seen && asset && path_of) {
    const char* path = path_of(request);
    if (path && std::strstr(path, asset)) {
      asset_seen = true;
      report("asset");
    }
  }
  slot.callback(request, slot.data);
}

void on_scheme_destroyed(void* data) {
  const auto& slot = *static_cast<SchemeSlot*>(data);
  if (slot.destroy) slot.destroy(slot.data);
}

bool watching = false;

// The web engine's own helper processes need not load the observer.
__attribute__((constructor)) void forget_preload_in_web_programs() {
  if (dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD)) unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" void webkit_web_view_load_uri(void* view, const char* uri) {
  static const auto next = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  if (!watching) {
    watching = true;
    if (auto connect = reinterpret_cast<SignalConnect>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"))) {
      connect(view, "load-changed", reinterpret_cast<void (*)()>(on_load_changed), nullptr, nullptr, 0);
    }
  }
  next(view, uri);
}

extern "C" void webkit_policy_decision_use(void* decision) {
  static const auto next = reinterpret_cast<Reload>(dlsym(RTLD_NEXT, "webkit_policy_decision_use"));
  trace("policy used");
  next(decision);
}

extern "C" void webkit_web_context_register_uri_scheme(void* context, const char* scheme,
                                                       SchemeCallback callback, void* data,
                                                       DestroyNotify destroy) {
  static const auto next =
      reinterpret_cast<RegisterScheme>(dlsym(RTLD_NEXT, "webkit_web_context_register_uri_scheme"));
  if (slots_used == static_cast<int>(sizeof slots / sizeof slots[0])) {
    return next(context, scheme, callback, data, destroy);
  }
  SchemeSlot* slot = &slots[slots_used++];
  *slot = {callback, data, destroy};
  next(context, scheme, on_scheme_request, slot, on_scheme_destroyed);
}

// When the program answers a custom-scheme request (with the request's URI):
// the host's own share of a round trip is the time from the request's line.
extern "C" void webkit_uri_scheme_request_finish_with_response(void* request, void* response) {
  using Finish = void (*)(void*, void*);
  static const auto next =
      reinterpret_cast<Finish>(dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response"));
  static const auto uri_of = find<RequestPath>("webkit_uri_scheme_request_get_uri");
  if (uri_of) {
    char what[480];
    std::snprintf(what, sizeof what, "answered %.400s", uri_of(request));
    trace(what);
  }
  next(request, response);
}

// What the web view asks to have drawn again (drawn without layers, each
// update of the page's pixels): "damage x,y wxh …" per call.
struct CairoRect {
  int x, y, width, height;
};
extern "C" void gtk_widget_queue_draw_region(void* widget, const void* region) {
  using QueueRegion = void (*)(void*, const void*);
  using Count = int (*)(const void*);
  using Nth = void (*)(const void*, int, CairoRect*);
  static const auto next = reinterpret_cast<QueueRegion>(dlsym(RTLD_NEXT, "gtk_widget_queue_draw_region"));
  static const auto count = find<Count>("cairo_region_num_rectangles");
  static const auto nth = find<Nth>("cairo_region_get_rectangle");
  if (count && nth && region) {
    char what[480] = "damage";
    size_t used = std::strlen(what);
    const int n = count(region);
    for (int i = 0; i < n && used + 32 < sizeof what; ++i) {
      CairoRect r{};
      nth(region, i, &r);
      used += static_cast<size_t>(std::snprintf(what + used, sizeof what - used, " %d,%d %dx%d", r.x, r.y, r.width, r.height));
    }
    trace(what);
  }
  next(widget, region);
}
extern "C" void gtk_widget_queue_draw_area(void* widget, int x, int y, int width, int height) {
  using QueueArea = void (*)(void*, int, int, int, int);
  static const auto next = reinterpret_cast<QueueArea>(dlsym(RTLD_NEXT, "gtk_widget_queue_draw_area"));
  char what[96];
  std::snprintf(what, sizeof what, "damage %d,%d %dx%d", x, y, width, height);
  trace(what);
  next(widget, x, y, width, height);
}
