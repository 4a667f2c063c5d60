#pragma once
// Background processes on POSIX never outlive this program. Each one is started through
// a small guard process that owns it:
//
//   program ──lifeline pipe──> guard ──fork/exec──> server (leads its own process group)
//
// The program holds the only write end of the lifeline pipe. The kernel closes it when
// the program goes, however it goes (normal exit, fatal _Exit, a crash, SIGKILL), and the
// guard, seeing end-of-file, kills the server's whole process group. The guard also
// exits as soon as the server has ended (taking any leftovers of its group along), so
// it never outlives the server either.
//
// Why this shape:
// - PR_SET_PDEATHSIG alone is not enough: it fires when the *thread* that created the
//   process ends, and servers are started from a short-lived boot thread; it would also
//   reach only the direct child, not the processes the server starts. The lifeline does
//   not depend on any thread, so it is the only trigger.
// - The guard is this very executable started again (/proc/self/exe) and caught by a
//   start-up hook before main: there is no second program to ship or find. A guard made
//   by fork() without exec would keep the copy-on-write image of the whole program alive
//   while the program changes its memory.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace calvex::platform::posix {

// The argument after the executable that makes a process the guard.
extern const char* const process_guard_flag;

struct GuardedProcess {
    pid_t guard = 0;   // our direct child; exits with the server's status
    pid_t server = 0;  // leader of its own process group
};

// Starts `executable` with `argv` (argv[0] first) in the working folder, under a guard.
// Standard output and error go to the null device, standard input is ours, the
// environment is ours. Errors of the server's start (working folder, exec) are reported
// as the OS error they are.
std::expected<GuardedProcess, Error> start_guarded(const std::filesystem::path& executable,
                                                   const std::vector<std::string>& argv,
                                                   const std::filesystem::path& working_dir);

// Ends the guarded server's process group and waits for the guard. Harmless when both
// have ended already.
void end_guarded(pid_t guard, pid_t server) noexcept;

// What the guard writes on its report pipe once the server's start is decided.
struct GuardReport {
    enum Kind : int { started = 1, failed = 2 };
    int kind = 0;
    int value = 0;  // the server's pid, or the errno of its failed start
};

}  // namespace calvex::platform::posix
