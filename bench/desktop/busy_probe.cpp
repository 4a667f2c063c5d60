// An observer preloaded into the program (LD_PRELOAD) that measures how long
// its main thread goes without returning to poll(): the longest stretch in
// which the window served nothing. It wraps poll(); on the main thread of the
// program named by CALVEX_BUSY_PROBE_PROGRAM it keeps the longest stretch
// between leaving one poll() and entering the next, in nanoseconds of the
// clock and (apart) of the thread's own CPU time, which leaves out the time
// other processes on a busy machine took from it. The two figures are the
// first sixteen bytes of the file CALVEX_BUSY_PROBE_FILE, mapped shared.
// The measuring parent reads that figure and writes 0 to start afresh. Every
// other process (the driver, the web engine's helpers) passes poll() through.
// Links nothing but the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using Poll = int (*)(pollfd*, nfds_t, int);

std::atomic<std::uint64_t>* longest = nullptr;  // [0] clock, [1] CPU time
std::uint64_t left_poll_at = 0;
std::uint64_t left_poll_cpu = 0;

std::uint64_t now_ns(clockid_t clock = CLOCK_MONOTONIC) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

bool is_main_thread() { return syscall(SYS_gettid) == getpid(); }

__attribute__((constructor)) void start_watching() {
  const char* program = getenv("CALVEX_BUSY_PROBE_PROGRAM");
  const char* file = getenv("CALVEX_BUSY_PROBE_FILE");
  if (!program || !file) return;
  char self[PATH_MAX];
  const ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
  if (size <= 0) return;
  self[size] = '\0';
  if (std::strcmp(self, program) != 0) return;
  unsetenv("LD_PRELOAD");  // the web engine's helpers need not carry it
  const int fd = open(file, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  void* shared = mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (shared == MAP_FAILED) return;
  longest = static_cast<std::atomic<std::uint64_t>*>(shared);
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto next = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
  if (!longest || !is_main_thread()) return next(fds, count, timeout);
  const std::uint64_t entered = now_ns();
  const std::uint64_t entered_cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
  if (left_poll_at) {
    const auto keep = [](std::atomic<std::uint64_t>& slot, std::uint64_t value) {
      if (value > slot.load(std::memory_order_relaxed)) slot.store(value, std::memory_order_relaxed);
    };
    keep(longest[0], entered - left_poll_at);
    keep(longest[1], entered_cpu - left_poll_cpu);
  }
  const int result = next(fds, count, timeout);
  left_poll_at = now_ns();
  left_poll_cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
  return result;
}
