#pragma once
// Background processes on POSIX never outlive this program, and nothing they start does
// either. Each one is started through a guard of two processes:
//
//   program ──lifeline──> guard ──lifeline──> keeper ──fork/exec──> server ──> ...
//
// Each lifeline is a pipe whose write end only the process on its left holds; the kernel
// closes it when that process goes, however it goes (normal exit, fatal _Exit, a crash,
// SIGKILL). Guard and keeper are both child subreapers: whatever the server starts, in
// its own session or by a double fork, stays below them. How each way of ending is met:
// - The program goes: the guard sees end-of-file and ends its whole tree (keeper, server
//   and every descendant, found through /proc and walked again until none is left).
//   Before it forks anything the guard looks at its lifeline, so a program that ended
//   while the guard was loading gets no server at all; a report to a program that has
//   gone costs an EPIPE, never the guard (SIGPIPE is ignored there).
// - The server ends: the keeper ends all it left behind and exits with its status, and
//   the guard, seeing the keeper end, does the same. The program's watch of the guard
//   (ExitWatch) therefore tells the server's end.
// - The guard is killed: the keeper sees end-of-file and ends the server's tree. The
//   program sees the guard end with that signal.
// - The keeper is killed: the kernel kills the server (PR_SET_PDEATHSIG, set in the
//   single-threaded keeper's child), the rest of the tree is reparented to the guard,
//   which ends it and exits.
// - The program's process group is killed (as process managers do): the guard goes with
//   it, the keeper, which leads a group of its own, ends the server's tree.
// A descendant that has become another user (sudo) may not be signalled by us: the
// guard ends everything else and then leaves it rather than wait for it for ever.
// Only guard and keeper killed together leave the server's descendants without a holder
// (the server itself still dies with the keeper); the program then ends the server's
// process group at its exit.
// - A process of the tree stops guard and keeper (SIGSTOP; the same user may): the
//   program's exit continues them, and should they stay stopped, ends the tree below
//   the guard itself, the server's group first, and then them.
// A process counts as ended only once none of its threads runs: one whose main thread
// called pthread_exit shows as a zombie in /proc while its other threads go on.
// Nothing here waits without bound: guard and keeper give up, naming what is left on
// standard error, once nothing below them can end any more (a process stuck in the
// kernel, a zombie a debugger holds), judged by walks of the tree rather than by a clock
// that a busy machine runs down; the program waits for its guard while its tree shrinks,
// a second at a time, and then exits all the same, naming what is still running.
//
// Why this shape:
// - PR_SET_PDEATHSIG alone is not enough: it fires when the *thread* that created the
//   process ends, and servers are started from a short-lived boot thread; it would also
//   reach only the direct child, not the processes the server starts. The lifelines do
//   not depend on any thread.
// - The guard is this very executable started again (/proc/self/exe) and caught by a
//   start-up hook before main: there is no second program to ship or find. A guard made
//   by fork() without exec would keep the copy-on-write image of the whole program alive
//   while the program changes its memory. The keeper is a fork of the small guard.

#include <sys/types.h>

#include <chrono>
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
    pid_t server = 0;  // the keeper's child, leader of its own process group
};

// Starts `executable` with `argv` (argv[0] first) in the working folder, under a guard.
// The server's standard output and error go to the null device, the guard's error is
// ours; standard input is ours, the environment is ours. Errors of the server's start
// (working folder, exec) are reported as the OS error they are.
std::expected<GuardedProcess, Error> start_guarded(const std::filesystem::path& executable,
                                                   const std::vector<std::string>& argv,
                                                   const std::filesystem::path& working_dir);

// Ends the guarded server with everything it started and waits for the guard while the
// tree below it shrinks, `limit` at a time: after a wait in which nothing below it ended,
// what still runs is named on standard error and left to the guard, which gives up by
// itself on a tree that stops ending; a guard or keeper that stays stopped is not left
// the tree: it is ended here, and they with it. Harmless when both have ended already.
void end_guarded(pid_t guard, pid_t server, std::chrono::milliseconds limit) noexcept;

// What the guard writes on its report pipe once the server's start is decided.
struct GuardReport {
    enum Kind : int { started = 1, failed = 2 };
    int kind = 0;
    int value = 0;  // the server's pid, or the errno of its failed start
};

}  // namespace calvex::platform::posix
