// An observer preloaded into a WebKitGTK program (LD_PRELOAD), so that the
// programs measured need no switch of their own: it wraps
// webkit_web_view_load_uri to watch the first web view's loads and writes one
// line per event to standard error with the monotonic clock in nanoseconds,
//
//   calvex-probe committed <ns> <cpu-ns>
//   calvex-probe loaded <ns> <cpu-ns>
//
// the same clock a measuring parent reads, followed by the CPU time this
// process has used so far (less sensitive to a busy machine than the clock). It links nothing but the C
// library: a process that does not use WebKit (a session-bus launcher in
// between) carries it for free and passes it on.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using LoadUri = void (*)(void*, const char*);
using SignalConnect = unsigned long (*)(void*, const char*, void (*)(), void*, void*, int);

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

bool committed_seen = false;
bool finished_seen = false;

void on_load_changed(void*, int event, void*) {
  if (event == load_committed && !committed_seen) {
    committed_seen = true;
    report("committed");
  } else if (event == load_finished && !finished_seen) {
    finished_seen = true;
    report("loaded");
  }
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
