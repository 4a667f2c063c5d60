#include "platform/posix/process_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>

#include "platform/posix/process_tree.hpp"
#include "platform/posix/unique_fd.hpp"

extern char** environ;

namespace calvex::platform::posix {
namespace {

// Descriptors handed to the guard are first moved this high, so that placing them on
// 3 and 4 in the guard can never overwrite one with the other.
constexpr int high_fd = 10;

class SpawnFileActions {
public:
    SpawnFileActions() { error_ = ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() {
        if (error_ == 0) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    int init_error() const noexcept { return error_; }
    posix_spawn_file_actions_t* get() noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    int error_ = 0;
};

class SpawnAttributes {
public:
    SpawnAttributes() { error_ = ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() {
        if (error_ == 0) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    int init_error() const noexcept { return error_; }
    posix_spawnattr_t* get() noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    int error_ = 0;
};

int first_error(std::initializer_list<int> results) {
    for (int result : results) {
        if (result != 0) return result;
    }
    return 0;
}

UniqueFd high_copy(int fd) { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, high_fd)); }

// The read end of the lifeline, made once. Its write end is never closed by us: only the
// end of this process closes it. Both ends are close-on-exec, so no other program this
// process starts holds the write end and delays the end-of-file.
std::expected<int, Error> lifeline_read_end() {
    static std::once_flag made;
    static int read_end = -1;
    static int error = 0;
    std::call_once(made, [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            error = errno;
            return;
        }
        UniqueFd read(ends[0]);
        UniqueFd write(ends[1]);
        UniqueFd high_read = high_copy(read.get());
        if (!high_read) {
            error = errno;
            return;
        }
        read_end = high_read.get();
        (void)high_read.release();
        (void)write.release();  // held until the process ends
    });
    if (read_end < 0) return std::unexpected(Error::from_os_code(error));
    return read_end;
}

std::expected<GuardReport, Error> read_report(int fd) {
    GuardReport report;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&report);
    while (got < sizeof report) {
        const ssize_t n = ::read(fd, bytes + got, sizeof report - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::from_os_code(errno));
        if (n == 0) return std::unexpected(Error::plain("the process guard ended before the start"));
        got += static_cast<std::size_t>(n);
    }
    return report;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reaps our child `pid` once it ends, waiting at most `limit`; false when it still runs.
bool reap_within(pid_t pid, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // Readable once the process has ended; without one (no descriptor left) we look again
    // every few milliseconds.
    const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped < 0 && errno == EINTR) continue;
        if (reaped != 0) return true;  // reaped now, or not ours to wait for (any more)
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        const int wait_ms = static_cast<int>(left.count());
        pollfd watch{ended.get(), POLLIN, 0};
        (void)::poll(&watch, ended ? 1 : 0, ended ? wait_ms : std::min(10, wait_ms));
    }
}

// How often the program looks at the guard's tree while it waits for the guard to end it.
constexpr std::chrono::milliseconds look_again_after{250};

void report_left_to_guard(pid_t guard, std::chrono::milliseconds limit) noexcept {
    try {
        const std::string below = describe_descendants(guard);
        const std::string line = std::string(program_invocation_short_name) + ": the process guard " +
                                 std::to_string(guard) + " ended nothing for " + std::to_string(limit.count()) +
                                 " ms; below it: " +
                                 (below.empty() ? std::string("the guard alone") : below) + "\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
        // Out of memory: the exit goes on without the message.
    }
}

// Guard and keeper do not answer (a process of the tree stops them as soon as they go
// on): this process ends the tree in their place, and then them. Both are held stopped
// meanwhile, so that neither reaps a process whose id is signalled here, and whatever the
// kills orphan stays below the guard, where the next walk finds it.
void end_in_place_of_guard(pid_t guard, pid_t server, std::chrono::milliseconds limit) {
    signal_with_children(guard, SIGSTOP);
    // The server's group first, at once: it also reaches what forks meanwhile.
    if (server > 0 && runs_below(server, guard)) ::killpg(server, SIGKILL);
    TreeEndProgress progress;
    int fewest_running = INT_MAX;
    for (int rescan_ms = 20;; rescan_ms = std::min(2 * rescan_ms, 160)) {
        const KillRound round = kill_descendants(guard);
        // Nothing below runs any more, or only another user's processes, out of our hands.
        if (round.signalled == 0) break;
        const bool shrank = round.signalled < fewest_running;
        fewest_running = std::min(round.signalled, fewest_running);
        if (!progress.keep_going(shrank, round.ending)) {
            report_left_to_guard(guard, limit);
            break;
        }
        if (shrank) rescan_ms = 10;  // doubled to 20 for the next walk
        (void)::poll(nullptr, 0, rescan_ms);
    }
    // What has ended below it goes to the system's reaper with it.
    signal_with_children(guard, SIGKILL);
    if (!reap_within(guard, limit)) report_left_to_guard(guard, limit);
}

}  // namespace

std::expected<GuardedProcess, Error> start_guarded(const std::filesystem::path& executable,
                                                   const std::vector<std::string>& argv,
                                                   const std::filesystem::path& working_dir) {
    const auto lifeline = lifeline_read_end();
    if (!lifeline) return std::unexpected(lifeline.error());
    int report_ends[2];
    if (::pipe2(report_ends, O_CLOEXEC) != 0) return std::unexpected(Error::from_os_code(errno));
    const UniqueFd report_read(report_ends[0]);
    UniqueFd report_write(report_ends[1]);
    report_write = high_copy(report_write.get());
    if (!report_write) return std::unexpected(Error::from_os_code(errno));

    std::vector<std::string> guard_text{"calvex-process-guard", process_guard_flag, working_dir.string(),
                                        executable.string()};
    guard_text.insert(guard_text.end(), argv.begin(), argv.end());
    std::vector<char*> guard_argv;
    guard_argv.reserve(guard_text.size() + 1);
    for (std::string& arg : guard_text) guard_argv.push_back(arg.data());
    guard_argv.push_back(nullptr);

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (int error = first_error({actions.init_error(), attributes.init_error()})) {
        return std::unexpected(Error::from_os_code(error));
    }
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);  // hosts often ignore it; a server must not inherit that
    const int setup_error = first_error({
        // Standard error stays ours: the guard names there what it could not end. The
        // server gets the null device for both (process_guard_main.cpp).
        ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
        ::posix_spawn_file_actions_adddup2(actions.get(), *lifeline, 3),
        ::posix_spawn_file_actions_adddup2(actions.get(), report_write.get(), 4),
        ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        ::posix_spawnattr_setsigmask(attributes.get(), &no_signals),
        ::posix_spawnattr_setsigdefault(attributes.get(), &default_signals),
    });
    if (setup_error != 0) return std::unexpected(Error::from_os_code(setup_error));

    pid_t guard = 0;
    // /proc/self/exe names this executable even when its file has been replaced meanwhile.
    const int spawn_error =
        ::posix_spawn(&guard, "/proc/self/exe", actions.get(), attributes.get(), guard_argv.data(), environ);
    if (spawn_error != 0) return std::unexpected(Error::from_os_code(spawn_error));
    report_write.reset();  // the guard's copy is the only one left: its end means end-of-file

    const auto report = read_report(report_read.get());
    if (!report || report->kind != GuardReport::started) {
        reap(guard);
        if (!report) return std::unexpected(report.error());
        return std::unexpected(Error::from_os_code(report->value));
    }
    return GuardedProcess{guard, static_cast<pid_t>(report->value)};
}

void end_guarded(pid_t guard, pid_t server, std::chrono::milliseconds limit) noexcept {
    if (guard <= 0) return;
    siginfo_t state{};
    const bool guard_running =
        ::waitid(P_PID, static_cast<id_t>(guard), &state, WEXITED | WNOHANG | WNOWAIT) == 0 && state.si_pid == 0;
    // Taken before the guard starts ending the tree, to see it shrink.
    const DescendantCount before = guard_running ? count_descendants(guard) : DescendantCount{};
    int fewest_running = before.running;
    int fewest_total = before.total();
    if (guard_running) {
        // The guard ends the group: it alone knows whether the server is still unreaped.
        ::kill(guard, SIGTERM);
    } else if (state.si_pid == guard && state.si_code != CLD_EXITED && server > 0) {
        // The guard was killed: its keeper ends the tree. Should the keeper have been
        // killed with it, the server's group is what is left within reach.
        ::killpg(server, SIGKILL);
    }
    // A busy machine ends the tree at its own pace: the guard is waited for as long as what
    // is below it keeps shrinking (fewer than ever before) or only waits to be reaped, which
    // the guard does in a bounded number of walks. A `limit` without either gives up: the
    // exit of this program goes on without the guard, and its lifeline closes; it gives up
    // by itself on a tree that does not end.
    using Clock = std::chrono::steady_clock;
    auto last_progress = Clock::now();
    // Whether guard or keeper was found stopped since the tree last made progress. Their
    // state at the moment of giving up says little: just continued, they may run for a
    // moment before whatever stops them is scheduled again.
    bool found_stopped = false;
    while (!reap_within(guard, look_again_after)) {
        // A process of the tree may have stopped guard or keeper (the same user may): they
        // go on, and take the request to end that reached them meanwhile.
        if (stopped_with_children(guard)) {
            found_stopped = true;
            signal_with_children(guard, SIGCONT);
        }
        const DescendantCount now = count_descendants(guard);
        const bool reaping_left = now.running == 0 && !stopped(guard);
        if (now.running < fewest_running || now.total() < fewest_total || reaping_left) {
            last_progress = Clock::now();
            found_stopped = false;
        } else if (Clock::now() - last_progress >= limit) {
            // Stopped again and again as they went on: they will not end the tree.
            if (found_stopped || stopped_with_children(guard)) {
                end_in_place_of_guard(guard, server, limit);
                return;
            }
            report_left_to_guard(guard, limit);
            return;
        }
        fewest_running = std::min(now.running, fewest_running);
        fewest_total = std::min(now.total(), fewest_total);
    }
}

}  // namespace calvex::platform::posix
