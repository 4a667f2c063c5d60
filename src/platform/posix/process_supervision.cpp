#include "platform/posix/process_supervision.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <initializer_list>
#include <string>

#include "platform/posix/process_tree.hpp"

namespace calvex::platform::posix {
namespace {

// Signals reach the loops through this pipe. Handlers rather than a blocked mask and a
// signalfd: libraries of this executable may have started threads of their own before
// the guard runs, and a signal blocked only in our thread would reach one of them.
int signal_pipe_read = -1;
int signal_pipe_write = -1;

// Between two walks of the tree, for processes that a walk could not reach yet: started
// during it, or orphaned to us without a SIGCHLD of ours. Short at first, so that such a
// process goes at once; longer while nothing changes, so that a stuck tree costs little.
constexpr int first_rescan_ms = 20;
constexpr int last_rescan_ms = 160;

void note_signal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    (void)::write(signal_pipe_write, &byte, 1);
    errno = saved;
}

// Empties the signal pipe; true when one of the signals asks this process to end.
bool drain_signals() {
    bool end_asked = false;
    unsigned char signals[64];
    ssize_t count = 0;
    while ((count = ::read(signal_pipe_read, signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < count; ++i) end_asked = end_asked || signals[i] != SIGCHLD;
    }
    return end_asked;
}

int status_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return guard_failed;
}

// Reaps the orphans that have ended; true once `child` has ended, which stays unreaped
// for end_tree().
bool child_ended(pid_t child) {
    for (;;) {
        siginfo_t state{};
        if (::waitid(P_ALL, 0, &state, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
        if (state.si_pid == 0) return false;
        if (state.si_pid == child) return true;
        while (::waitpid(state.si_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void report_given_up() noexcept {
    try {
        const std::string left = describe_descendants(::getpid());
        const std::string line = std::string(program_invocation_short_name) +
                                 ": nothing below it can end any more; giving up on " +
                                 (left.empty() ? std::string("what is left") : left) + "\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
        // Out of memory: it exits without the message.
    }
}

}  // namespace

bool prepare_supervision() noexcept {
    if (signal_pipe_read >= 0) ::close(signal_pipe_read);
    if (signal_pipe_write >= 0) ::close(signal_pipe_write);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    signal_pipe_read = ends[0];
    signal_pipe_write = ends[1];
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction action {};
    action.sa_handler = note_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
    return true;
}

bool lifeline_held(int lifeline) noexcept {
    // Nobody writes to a lifeline: any event on it means its write end has gone.
    pollfd watch{lifeline, POLLIN, 0};
    return ::poll(&watch, 1, 0) == 0;
}

int supervise(int lifeline, pid_t child, pid_t group_below) noexcept {
    for (;;) {
        pollfd watch[2] = {{lifeline, POLLIN, 0}, {signal_pipe_read, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return end_tree(child, group_below);
        }
        if (watch[0].revents != 0) return end_tree(child, group_below);
        if (drain_signals() || child_ended(child)) return end_tree(child, group_below);
    }
}

int end_tree(pid_t child, pid_t group_below) noexcept {
    int code = guard_failed;
    int rescan_ms = first_rescan_ms;
    int last_found = INT_MAX;
    TreeEndProgress progress;
    // The child leads a process group (set on both sides of its fork), and so does the
    // server below it. What stayed in those groups goes at once: a group's kill reaches a
    // process forked meanwhile too, where a walk of /proc, slow on a busy machine, is
    // outrun by a process that forks on and on. The child is not reaped yet, so its group's
    // id is ours; the server's is while it runs below us.
    ::kill(-child, SIGKILL);
    if (group_below > 0 && runs_below(group_below, ::getpid())) ::kill(-group_below, SIGKILL);
    for (;;) {
        const KillRound round = kill_descendants();
        bool reaped = false;
        for (;;) {
            int status = 0;
            const pid_t ended = ::waitpid(-1, &status, WNOHANG);
            if (ended == child) code = status_code(status);
            if (ended > 0) reaped = true;
            if (ended > 0 || (ended < 0 && errno == EINTR)) continue;
            if (ended < 0) return code;  // no child left, and with it no descendant
            break;
        }
        // Only processes of another user are left (a descendant ran sudo): they are out of
        // our hands, and waiting for them could hold up the program's exit for ever.
        if (round.signalled == 0 && round.refused > 0) return code;
        const bool shrank = reaped || round.found < last_found;
        if (!progress.keep_going(shrank, round.ending)) {
            report_given_up();
            return code;
        }
        // Something killed that has yet to run to its end only needs the CPU, which
        // walking the tree more often would take from it.
        rescan_ms = shrank ? first_rescan_ms : std::min(2 * rescan_ms, last_rescan_ms);
        last_found = round.found;
        pollfd watch{signal_pipe_read, POLLIN, 0};
        if (::poll(&watch, 1, rescan_ms) > 0) (void)drain_signals();
    }
}

}  // namespace calvex::platform::posix
