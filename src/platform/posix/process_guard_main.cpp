// The guard process itself: started as "<this executable> <flag> <folder> <program>
// <argv...>" with the lifeline's read end on fd 3 and the report pipe on fd 4. It forks
// the keeper, which forks the server (process_guard.hpp).
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <cstring>

#include "platform/posix/process_guard.hpp"
#include "platform/posix/process_supervision.hpp"

extern char** environ;

namespace calvex::platform::posix {

const char* const process_guard_flag = "--calvex-process-guard";

namespace {

constexpr int lifeline_fd = 3;
constexpr int report_fd = 4;

struct ServerStart {
    const char* folder;
    const char* program;
    char** argv;
};

bool write_fully(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool read_fully(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void report(int fd, GuardReport::Kind kind, int value) {
    const GuardReport message{kind, value};
    // Its reader may have gone: SIGPIPE is ignored, so that costs an EPIPE here and
    // nothing else; the lifeline tells the loop to end the tree.
    (void)write_fully(fd, &message, sizeof message);
}

// In the forked child: become the server. Only async-signal-safe calls until exec,
// which puts the handled signals back to their defaults.
[[noreturn]] void become_server(const ServerStart& start, pid_t keeper, int error_pipe) {
    ::setpgid(0, 0);
    // Should the keeper be killed, the kernel ends the server at once. The keeper is
    // single-threaded, so its thread and its process end together.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != keeper) ::_exit(127);  // the keeper went before the line above
    ::signal(SIGPIPE, SIG_DFL);               // ignored here; a server must not inherit that
    ::dup2(STDOUT_FILENO, STDERR_FILENO);     // the null device; the program's stderr is the guard's alone
    if (::chdir(start.folder) == 0) ::execve(start.program, start.argv, environ);
    const int error = errno;
    (void)write_fully(error_pipe, &error, sizeof error);
    ::_exit(127);
}

// The keeper: holds the server and all it starts, and ends them when the server ends or
// the guard goes (its lifeline is the guard's pipe). Exits with the server's status.
int run_keeper(int guard_lifeline, int report_pipe, const ServerStart& start) {
    // Out of the program's process group, which the guard shares: a kill of that whole
    // group (as process managers do) must leave the keeper to end the server's tree.
    ::setpgid(0, 0);
    if (!prepare_supervision() || !lifeline_held(guard_lifeline)) return guard_failed;
    int error_pipe[2];
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
        report(report_pipe, GuardReport::failed, errno);
        return guard_failed;
    }
    const pid_t keeper = ::getpid();
    const pid_t server = ::fork();
    if (server < 0) {
        report(report_pipe, GuardReport::failed, errno);
        return guard_failed;
    }
    if (server == 0) become_server(start, keeper, error_pipe[1]);
    ::setpgid(server, server);  // also here, so that the group exists before anyone signals it
    ::close(error_pipe[1]);
    int error = 0;
    if (read_fully(error_pipe[0], &error, sizeof error)) {
        report(report_pipe, GuardReport::failed, error);
        (void)end_tree(server);
        return guard_failed;
    }
    ::close(error_pipe[0]);
    report(report_pipe, GuardReport::started, static_cast<int>(server));
    ::close(report_pipe);
    return supervise(guard_lifeline, server);
}

int run_guard(int argc, char** argv) {
    if (argc < 5 || ::fcntl(lifeline_fd, F_GETFD) < 0 || ::fcntl(report_fd, F_GETFD) < 0) return guard_failed;
    ::fcntl(lifeline_fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(report_fd, F_SETFD, FD_CLOEXEC);
    ::signal(SIGPIPE, SIG_IGN);
    const ServerStart start{argv[2], argv[3], argv + 4};

    // The program may have ended while this executable was loading: start nothing then.
    if (!prepare_supervision() || !lifeline_held(lifeline_fd)) return guard_failed;
    int keeper_lifeline[2];
    int keeper_report[2];
    if (::pipe2(keeper_lifeline, O_CLOEXEC) != 0 || ::pipe2(keeper_report, O_CLOEXEC) != 0) {
        report(report_fd, GuardReport::failed, errno);
        return guard_failed;
    }
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        report(report_fd, GuardReport::failed, errno);
        return guard_failed;
    }
    if (keeper == 0) {
        // Only the guard may hold the keeper's lifeline, and only the program the guard's.
        for (const int fd : {lifeline_fd, report_fd, keeper_lifeline[1], keeper_report[0]}) ::close(fd);
        ::_exit(run_keeper(keeper_lifeline[0], keeper_report[1], start));
    }
    ::setpgid(keeper, keeper);    // also here, so that no group kill finds it in ours
    ::close(keeper_lifeline[0]);  // the write end stays open until the guard goes
    ::close(keeper_report[1]);

    GuardReport outcome;
    if (!read_fully(keeper_report[0], &outcome, sizeof outcome)) {
        // The keeper went without a word: the program reads end-of-file.
        (void)end_tree(keeper);
        return guard_failed;
    }
    ::close(keeper_report[0]);
    report(report_fd, static_cast<GuardReport::Kind>(outcome.kind), outcome.value);
    ::close(report_fd);
    if (outcome.kind != GuardReport::started) {
        (void)end_tree(keeper);
        return guard_failed;
    }
    return supervise(lifeline_fd, keeper, static_cast<pid_t>(outcome.value));
}

// Runs before main in every executable that can start guarded processes, so that the
// executable itself serves as the guard. Anything else continues to main untouched.
void guard_hook(int argc, char** argv, char** /*envp*/) {
    if (argc >= 2 && argv[1] != nullptr && std::strcmp(argv[1], process_guard_flag) == 0) {
        ::_exit(run_guard(argc, argv));
    }
}

// glibc calls the functions of .init_array with argc, argv and envp.
[[gnu::section(".init_array"), gnu::used]] void (*const guard_hook_entry)(int, char**, char**) = guard_hook;

}  // namespace
}  // namespace calvex::platform::posix
