#include "platform/posix/process_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/posix/unique_fd.hpp"

namespace calvex::platform::posix {
namespace {

struct ProcessEntry {
    pid_t parent = 0;
    pid_t pid = 0;
    auto operator<=>(const ProcessEntry&) const = default;
};

struct ProcessState {
    char state = '?';  // 'Z' once it has ended and waits to be reaped
    pid_t parent = 0;
};

// State and parent from /proc/<pid>/stat: "<pid> (<name>) <state> <parent> ...". The name
// may hold blanks and parentheses, so the fields are read after the last ')'.
std::optional<ProcessState> state_of(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file) return std::nullopt;
    char text[1024];
    const ssize_t size = ::read(file.get(), text, sizeof text - 1);
    if (size <= 0) return std::nullopt;
    text[size] = '\0';
    const char* name_end = nullptr;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ')') name_end = c;
    }
    // ") S 1234": a blank, the state letter, a blank, then the parent's id.
    if (name_end == nullptr || name_end + 4 >= text + size) return std::nullopt;
    char* end = nullptr;
    const long parent = std::strtol(name_end + 4, &end, 10);
    if (end == name_end + 4) return std::nullopt;
    return ProcessState{name_end[2], static_cast<pid_t>(parent)};
}

// Every process with its parent, sorted by parent.
std::vector<ProcessEntry> process_table() {
    std::vector<ProcessEntry> table;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return table;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        // A process that ended since the listing has no stat any more: nothing to end.
        if (const auto state = state_of(static_cast<pid_t>(pid))) table.push_back({state->parent, static_cast<pid_t>(pid)});
    }
    ::closedir(proc);
    std::ranges::sort(table);
    return table;
}

// The descendants of `root`, breadth first, each with the parent it was seen with.
std::vector<ProcessEntry> descendants_of(pid_t root, const std::vector<ProcessEntry>& table) {
    std::vector<ProcessEntry> found;
    std::vector<pid_t> parents{root};
    // The table is a snapshot, so its parent links cannot form a cycle that grows this
    // list past the table's size; the bound only makes that plain.
    while (!parents.empty() && found.size() < table.size()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        const auto first = std::ranges::lower_bound(table, ProcessEntry{parent, 0});
        for (auto it = first; it != table.end() && it->parent == parent; ++it) {
            found.push_back(*it);
            parents.push_back(it->pid);
        }
    }
    return found;
}

}  // namespace

KillRound kill_descendants() noexcept {
    KillRound round;
    try {
        for (const ProcessEntry& process : descendants_of(::getpid(), process_table())) {
            const UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
            if (!handle) continue;  // already gone
            const auto now = state_of(process.pid);
            // Not the one seen: the next walk decides. Ended: its parent reaps it.
            if (!now || now->parent != process.parent || now->state == 'Z') continue;
            if (::syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0) == 0) {
                ++round.signalled;
            } else if (errno == EPERM) {
                ++round.refused;
            }
        }
    } catch (...) {
        // Out of memory: the caller walks again.
        ++round.signalled;
    }
    return round;
}

}  // namespace calvex::platform::posix
