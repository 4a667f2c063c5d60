#pragma once
// The processes below this one, found through /proc by their chain of parents, so that
// none escapes by leaving the process group or the session (setsid, a double fork).

#include <sys/types.h>

#include <string>

namespace calvex::platform::posix {

struct KillRound {
    int signalled = 0;  // running processes that were sent the signal
    int ending = 0;     // of those, the ones that end as soon as they get the CPU: not stuck in the kernel
    int refused = 0;    // running processes that may not be signalled: another user's (sudo)
    int found = 0;      // processes below this one, ended ones that wait to be reaped included
};

// Sends SIGKILL to every process whose chain of parents leads to this process. Each is
// signalled through a pidfd opened after it was found and only while its parent is still
// the one seen, so a process id taken over meanwhile by an unrelated process is spared.
// A process whose first thread has ended while others run (pthread_exit in main) shows
// as ended in /proc but runs on: it is signalled like any running one. A process started
// after the walk is not reached: callers repeat until none is left.
KillRound kill_descendants() noexcept;
// The same for the processes below `root`, which need not be this process.
KillRound kill_descendants(pid_t root) noexcept;

// Sends `signal` to each process whose parent `root` is, each through a pidfd opened after
// it was found and only while its parent is still `root`, and then to `root`: a kill of
// `root` first would hand its children on to another parent before they are found.
void signal_with_children(pid_t root, int signal) noexcept;

// Whether `root` or a process whose parent it is has been stopped, by a signal or a debugger.
bool stopped_with_children(pid_t root) noexcept;

// Whether `pid` runs below `root` now; while it does, no other process can take its id.
bool runs_below(pid_t pid, pid_t root) noexcept;

// The rule by which guard and program judge a tree that is being ended: a walk that sees
// the tree shrink, or kills a process that ends as soon as it next runs, is progress; only
// a number of walks in a row without either (what is left is stuck in the kernel or held
// unreaped by a debugger) gives up. Walks, not a clock: on a busy machine a killed process
// may wait long for the CPU it needs to end, and the walker for the CPU it needs to walk;
// neither is a stuck tree.
class TreeEndProgress {
public:
    static constexpr int stuck_walks_before_giving_up = 9;
    // After a walk; false once the tree is to be given up.
    bool keep_going(bool shrank, int ending) noexcept {
        stuck_walks_ = shrank || ending > 0 ? 0 : stuck_walks_ + 1;
        return stuck_walks_ < stuck_walks_before_giving_up;
    }

private:
    int stuck_walks_ = 0;
};

struct DescendantCount {
    int running = 0;
    int ended = 0;  // ended, waiting to be reaped
    int total() const noexcept { return running + ended; }
};

// Whether `pid` is stopped, by a signal or a debugger: it does nothing until resumed.
bool stopped(pid_t pid) noexcept;

// How many processes are below `root`; none when they cannot be counted.
DescendantCount count_descendants(pid_t root) noexcept;

// What is below `root`, for a one-line message that names what could not be ended: the
// count of running processes with the first few of them, nearest to `root` first, and the
// count of those that have ended and wait to be reaped, as
// "3000 still running (1234 (node), 1240 (sh), ...); 2 ended, not yet reaped".
// Empty when nothing is below `root` or the census cannot be made. Its length does not
// grow with the tree.
std::string describe_descendants(pid_t root) noexcept;

}  // namespace calvex::platform::posix
