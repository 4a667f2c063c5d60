// The guard process itself: started as "<this executable> <flag> <folder> <program>
// <argv...>" with the lifeline's read end on fd 3 and the report pipe on fd 4.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/process_guard.hpp"

extern char** environ;

namespace calvex::platform::posix {

const char* const process_guard_flag = "--calvex-process-guard";

namespace {

constexpr int lifeline_fd = 3;
constexpr int report_fd = 4;
constexpr int guard_failed = 125;

// Signals reach the loop through this pipe. Handlers rather than a blocked mask and a
// signalfd: libraries of this executable may have started threads of their own before
// the guard runs, and a signal blocked only in our thread would reach one of them.
int signal_pipe_write = -1;

void note_signal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    (void)::write(signal_pipe_write, &byte, 1);
    errno = saved;
}

void write_fully(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The shell's convention: the exit code, or 128 + the signal that ended the process.
int status_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return guard_failed;
}

int reap(pid_t server) {
    int status = 0;
    while (::waitpid(server, &status, 0) < 0) {
        if (errno != EINTR) return guard_failed;
    }
    return status_code(status);
}

// The server and everything it started in its group, then the server's status.
int end_group(pid_t server) {
    ::killpg(server, SIGKILL);
    return reap(server);
}

// In the forked child: become the server. Only async-signal-safe calls until exec,
// which puts the handled signals back to their defaults.
[[noreturn]] void become_server(const char* folder, const char* program, char** argv, int error_pipe) {
    ::setpgid(0, 0);
    if (::chdir(folder) == 0) ::execve(program, argv, environ);
    const int error = errno;
    write_fully(error_pipe, &error, sizeof error);
    ::_exit(127);
}

// The errno of the server's failed start, or 0 once exec has closed the pipe.
int start_error(int error_pipe) {
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(error_pipe, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == sizeof error ? error : 0;
}

int run_guard(int argc, char** argv) {
    if (argc < 5 || ::fcntl(lifeline_fd, F_GETFD) < 0 || ::fcntl(report_fd, F_GETFD) < 0) return guard_failed;
    ::fcntl(lifeline_fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(report_fd, F_SETFD, FD_CLOEXEC);
    const char* folder = argv[2];
    const char* program = argv[3];

    int signal_pipe[2];
    int error_pipe[2];
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(error_pipe, O_CLOEXEC) != 0) return guard_failed;
    signal_pipe_write = signal_pipe[1];
    struct sigaction action {};
    action.sa_handler = note_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);

    const pid_t server = ::fork();
    if (server < 0) {
        const GuardReport report{GuardReport::failed, errno};
        write_fully(report_fd, &report, sizeof report);
        return guard_failed;
    }
    if (server == 0) become_server(folder, program, argv + 4, error_pipe[1]);
    ::setpgid(server, server);  // also here, so that the group exists before anyone signals it
    ::close(error_pipe[1]);
    if (const int error = start_error(error_pipe[0]); error != 0) {
        const GuardReport report{GuardReport::failed, error};
        write_fully(report_fd, &report, sizeof report);
        reap(server);
        return guard_failed;
    }
    ::close(error_pipe[0]);
    const GuardReport report{GuardReport::started, static_cast<int>(server)};
    write_fully(report_fd, &report, sizeof report);
    ::close(report_fd);

    for (;;) {
        pollfd watch[2] = {{lifeline_fd, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return end_group(server);
        }
        // Any activity on the lifeline means the program is gone: nobody writes to it.
        if (watch[0].revents != 0) return end_group(server);
        unsigned char signals[64];
        const ssize_t count = ::read(signal_pipe[0], signals, sizeof signals);
        for (ssize_t i = 0; i < count; ++i) {
            if (signals[i] != SIGCHLD) return end_group(server);  // asked to end it
        }
        siginfo_t state{};
        if (::waitid(P_PID, static_cast<id_t>(server), &state, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            state.si_pid == server) {
            // The server has ended; what it started goes with it. Not reaped before the
            // kill, so its group id cannot have been given to anyone else.
            return end_group(server);
        }
    }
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
