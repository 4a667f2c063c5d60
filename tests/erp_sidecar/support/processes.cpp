/*
 * Reads Linux /proc to tell tests which processes still run. all_pids lists the numeric entries,
 * read_stat parses a process's state and process group from its stat file, and read_cmdline reads
 * its NUL-separated arguments. The public queries walk every pid and filter by group or by
 * argument text. Each query checks is_running again, so zombies and processes that ended during
 * the walk drop out. wait_until_ended polls the given pids in turn against one shared 20-second
 * deadline.
 */
#include "erp_sidecar/support/processes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace calvex::erp_sidecar::testing {
namespace {

struct ProcStat {
    char state = '?';
    int process_group = 0;
};

// Fields of /proc/<pid>/stat after the command name, which may itself hold blanks.
std::optional<ProcStat> read_stat(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // rfind, not find: a command name such as "a) b" holds a ')' of its own, and only the last one
    // closes the name. After it come the state, the parent pid and the process group, in that
    // order.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(name_end + 1));
    ProcStat stat;
    int parent = 0;
    // The parent pid is read only to step past it to the process group.
    rest >> stat.state >> parent >> stat.process_group;
    return stat;
}

// Empty once the process has ended: a read of an ended process's arguments fails with
// ESRCH, which a stream iterator would throw out of the walk.
std::string read_cmdline(int pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried. End of file or any other error ends the loop
        // and keeps what was read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::vector<int> all_pids() {
    std::vector<int> pids;
    std::error_code error;
    // With the error_code overload, failing to open /proc yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only names made entirely of digits are processes; /proc also holds entries such as self.
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            pids.push_back(std::stoi(name));
        }
    }
    return pids;
}

}  // namespace

bool is_running(int pid) {
    const auto stat = read_stat(pid);
    // 'Z' is a zombie and 'X' is a dead process. A process whose stat file is already gone also
    // reads as not running.
    return stat && stat->state != 'Z' && stat->state != 'X';
}

std::vector<int> running_group_members(int process_group) {
    std::vector<int> members;
    for (int pid : all_pids()) {
        const auto stat = read_stat(pid);
        // is_running reads the stat file a second time, so a process that ended between the two
        // reads is left out.
        if (stat && stat->process_group == process_group && is_running(pid)) members.push_back(pid);
    }
    return members;
}

std::vector<int> running_processes_with_argument(std::string_view text) {
    std::vector<int> found;
    for (int pid : all_pids()) {
        const std::string cmdline = read_cmdline(pid);
        // The whole NUL-separated argument block is searched, argv[0] included. A process that has
        // ended gives an empty block and never matches.
        if (cmdline.find(text) != std::string::npos && is_running(pid)) found.push_back(pid);
    }
    return found;
}

bool wait_until_ended(const std::vector<int>& pids) {
    // There is one deadline for all pids, not one each, so a slow first process shortens the wait
    // left for the rest. Each poll is 20 ms apart.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int pid : pids) {
        while (is_running(pid)) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

}  // namespace calvex::erp_sidecar::testing
