/*
 * Runs other programs in two ways. run_captured spawns a program found through PATH, with standard
 * input from the null device and standard output and error on two pipes; it reads both to their
 * end, then waits for the program and turns its status into an exit code. start_detached starts a
 * program by a double fork, so that the program is not our child, and learns of a failed start
 * through a pipe that the exec closes. Every pipe here is close-on-exec, so no other child
 * inherits an end.
 */
#include "platform/process_run.hpp"

#include "platform/posix/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

extern char** environ;

namespace calvex::platform {
namespace {

using posix::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::expected<Pipe, Error> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(Error::last_os_error());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Owns a posix_spawn file-actions object for one spawn; copying is deleted so that destroy runs
// only once.
class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Reads both pipes to their end at once, so a child filling one cannot block on it.
void drain(UniqueFd& out, UniqueFd& err, std::string& out_text, std::string& err_text) {
  char buffer[65536];
  // poll ignores entries with a negative fd, so a pipe already at its end drops out; the loop
  // stops once both ends are reset.
  while (out.get() >= 0 || err.get() >= 0) {
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    // Any other poll error returns with what was read so far.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out_text : err_text).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out : err).reset();
      }
    }
  }
}

std::expected<int, Error> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(Error::last_os_error());
  }
  return status;
}

}  // namespace

std::expected<ProcessOutput, Error> run_captured(const std::string& program,
                                                 std::span<const std::string> arguments) {
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());

  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp returns its error number rather than setting errno.
  if (const int rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
      rc != 0) {
    return std::unexpected(Error::from_os_code(rc));
  }
  // The parent's write ends must close, or drain would never see end-of-file after the child
  // exits.
  out->write.reset();
  err->write.reset();

  ProcessOutput output;
  drain(out->read, err->read, output.std_out, output.std_err);
  const auto status = wait_for(pid);
  if (!status) return std::unexpected(status.error());
  if (WIFEXITED(*status)) {
    output.exit_code = static_cast<std::uint32_t>(WEXITSTATUS(*status));
  } else if (WIFSIGNALED(*status)) {
    // A child killed by SIGKILL (9) reports 137, as shells do.
    output.exit_code = 128u + static_cast<std::uint32_t>(WTERMSIG(*status));
  }
  return output;
}

std::expected<void, Error> start_detached(const std::filesystem::path& program) {
  // Double fork: the intermediate child exits at once and is reaped here, so the program
  // is adopted by init and never lingers as our zombie. An exec failure travels back as
  // errno through a close-on-exec pipe; an empty read means the exec succeeded.
  auto report = make_pipe();
  if (!report) return std::unexpected(report.error());
  const std::string path = program.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};

  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(Error::last_os_error());
  if (child == 0) {
    ::close(report->read.get());
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // The signal mask and ignored dispositions survive exec, so the program gets them back at
      // their defaults.
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      ::execve(path.c_str(), argv, environ);
    }
    const int code = grandchild <= 0 ? errno : 0;
    if (code != 0) (void)!::write(report->write.get(), &code, sizeof code);
    ::_exit(code != 0 ? 1 : 0);
  }
  report->write.reset();
  int code = 0;
  ssize_t n = 0;
  // End-of-file with nothing read means the exec closed the grandchild's end and the child has
  // exited; only a full int counts as an error number.
  while ((n = ::read(report->read.get(), &code, sizeof code)) < 0 && errno == EINTR) {
  }
  (void)wait_for(child);
  if (n == static_cast<ssize_t>(sizeof code)) return std::unexpected(Error::from_os_code(code));
  return {};
}

}  // namespace calvex::platform
