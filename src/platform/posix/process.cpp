#include "platform/process.hpp"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/posix/process_guard.hpp"
#include "platform/posix/unique_fd.hpp"

namespace calvex::platform {
namespace {

// Used by execvp as well when PATH is unset.
constexpr std::string_view default_search_path = "/usr/local/bin:/usr/bin:/bin";

bool is_executable_file(const std::filesystem::path& path) {
    return is_file(path) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void Child::close_handles() noexcept {
    // POSIX holds no handle for a child: only process ids are kept.
    native_ = NativeChild{};
}

std::optional<std::filesystem::path> find_program(std::string_view program) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string_view::npos) return std::filesystem::path(program);

    const std::optional<std::string> search_path = env_text("PATH");
    const std::string_view folders = search_path ? std::string_view(*search_path) : default_search_path;
    std::size_t begin = 0;
    while (begin <= folders.size()) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string_view::npos) end = folders.size();
        std::filesystem::path folder(folders.substr(begin, end - begin));
        if (folder.empty()) folder = ".";  // an empty entry stands for the current folder
        const std::filesystem::path candidate = folder / program;
        if (is_executable_file(candidate)) {
            if (candidate.is_absolute()) return candidate;
            // The child changes its working folder before exec: make the path absolute.
            if (auto cwd = current_dir()) return *cwd / candidate;
            return std::nullopt;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

std::expected<Child, Error> start_background_process(std::string_view program,
                                                     std::span<const std::string> args,
                                                     const std::filesystem::path& working_dir) {
    const std::optional<std::filesystem::path> executable = find_program(program);
    if (!executable) return std::unexpected(Error::plain("program not found"));

    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.emplace_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    auto started = posix::start_guarded(*executable, argv, working_dir);
    if (!started) return std::unexpected(started.error());
    return Child(NativeChild{
        .pid = static_cast<std::uint32_t>(started->server),
        .guard_pid = static_cast<std::uint32_t>(started->guard),
    });
}

void end_process_tree(Child child) noexcept {
    posix::end_guarded(static_cast<pid_t>(child.native().guard_pid), static_cast<pid_t>(child.id()),
                       process_tree_end_limit);
}

// On POSIX the watch follows the guard, which exits with the server's status.
ExitWatch::ExitWatch(const Child& child) {
    const auto guard = static_cast<pid_t>(child.native().guard_pid);
    // Through syscall(): this glibc's header declares pidfd_open without C linkage.
    if (guard > 0) handle_ = ::syscall(SYS_pidfd_open, guard, 0);
}

ExitWatch::~ExitWatch() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<std::uint32_t> ExitWatch::exit_code() const noexcept {
    if (handle_ < 0) return std::nullopt;
    siginfo_t state{};
    // Not reaped here: ending the tree at exit still finds the guard.
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(handle_), &state,
                 WEXITED | WNOHANG | WNOWAIT) != 0 ||
        state.si_pid == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(state.si_code == CLD_EXITED ? state.si_status : 128 + state.si_status);
}

}  // namespace calvex::platform
