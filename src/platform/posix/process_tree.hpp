#pragma once
// The processes below this one, found through /proc by their chain of parents, so that
// none escapes by leaving the process group or the session (setsid, a double fork).

namespace calvex::platform::posix {

struct KillRound {
    int signalled = 0;  // running processes that were sent the signal
    int refused = 0;    // running processes that may not be signalled: another user's (sudo)
};

// Sends SIGKILL to every process whose chain of parents leads to this process. Each is
// signalled through a pidfd opened after it was found and only while its parent is still
// the one seen, so a process id taken over meanwhile by an unrelated process is spared.
// A process started after the walk is not reached: callers repeat until none is left.
KillRound kill_descendants() noexcept;

}  // namespace calvex::platform::posix
