#pragma once
// The processes below this one, found through /proc by their chain of parents, so that
// none escapes by leaving the process group or the session (setsid, a double fork).

#include <sys/types.h>

#include <string>

namespace calvex::platform::posix {

struct KillRound {
    int signalled = 0;  // running processes that were sent the signal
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

// The processes below `root` as "1234 (name), 1240 (name, ended)", for a message that
// names what could not be ended; "ended" marks one that nobody has reaped yet. Empty when
// there are none or the list cannot be made.
std::string describe_descendants(pid_t root) noexcept;

}  // namespace calvex::platform::posix
