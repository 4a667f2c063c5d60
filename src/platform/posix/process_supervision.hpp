#pragma once
// The loop shared by the two processes of a guard (process_guard.hpp): each watches a
// lifeline from its parent and one child, and ends everything below itself when either
// goes.

#include <sys/types.h>

namespace calvex::platform::posix {

// Exit code of a guard that could not do its work.
inline constexpr int guard_failed = 125;

// Makes this process the reaper of every orphan below it, so that no descendant can leave
// its reach by a double fork, and has SIGCHLD and the signals that ask it to end written
// to a pipe of its own, which supervise() polls. A process made by fork() calls it again.
// False when the pipe cannot be made.
bool prepare_supervision() noexcept;

// Whether the lifeline's write end is still held by the process that watches over us.
bool lifeline_held(int lifeline) noexcept;

// Waits until `child` ends, the lifeline closes or a signal asks this process to end,
// reaping orphans that end meanwhile; then ends the whole tree (end_tree). Answers the
// child's status in the shell's convention: the exit code, or 128 + the signal.
// `group_below`, when not 0, is a process group further down (the server's) that the end
// kills at once too.
int supervise(int lifeline, pid_t child, pid_t group_below = 0) noexcept;

// Kills every process below this one and reaps it, walking again until this process has
// no child left, so that processes started during the walk are caught too; processes it
// may not signal (another user's) it leaves once nothing else is left. When nothing
// below it can end any more (all that is left is stuck in the kernel or held unreaped)
// for a number of walks, it names on standard error what is left and gives up. Answers the
// child's status as supervise() does, guard_failed when it was not seen to end.
int end_tree(pid_t child, pid_t group_below = 0) noexcept;

}  // namespace calvex::platform::posix
