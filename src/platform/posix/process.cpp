#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

extern char** environ;

namespace calvex::platform {
namespace {

// Used by execvp as well when PATH is unset.
constexpr std::string_view default_search_path = "/usr/local/bin:/usr/bin:/bin";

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

bool is_executable_file(const std::filesystem::path& path) {
    return is_file(path) && ::access(path.c_str(), X_OK) == 0;
}

// The first error code of a chain of setup calls, 0 when all succeeded.
int first_error(std::initializer_list<int> results) {
    for (int result : results) {
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

void Child::close_handles() noexcept {
    // POSIX holds no handle for a child: the process id is all we keep.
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

    std::vector<std::string> argv_text;
    argv_text.reserve(args.size() + 1);
    argv_text.emplace_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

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
        ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
        ::posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO),
        ::posix_spawn_file_actions_addchdir_np(actions.get(), working_dir.c_str()),
        // Leader of its own group, so that end_process_tree reaches everything it starts.
        ::posix_spawnattr_setflags(attributes.get(),
                                   POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        ::posix_spawnattr_setpgroup(attributes.get(), 0),
        ::posix_spawnattr_setsigmask(attributes.get(), &no_signals),
        ::posix_spawnattr_setsigdefault(attributes.get(), &default_signals),
    });
    if (setup_error != 0) return std::unexpected(Error::from_os_code(setup_error));

    pid_t pid = 0;
    const int spawn_error =
        ::posix_spawn(&pid, executable->c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (spawn_error != 0) return std::unexpected(Error::from_os_code(spawn_error));
    return Child(NativeChild{static_cast<std::uint32_t>(pid)});
}

void end_process_tree(Child child) noexcept {
    const auto pid = static_cast<pid_t>(child.id());
    if (pid <= 0) return;
    // The leader is not reaped before this point, so its id still names its group.
    ::killpg(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace calvex::platform
