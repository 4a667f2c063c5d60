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
#include <memory>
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
    char state = '?';  // 'Z' once its thread has ended and waits to be reaped
    pid_t parent = 0;
};

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// A number that is a whole directory name, as /proc names processes and threads.
std::optional<pid_t> id_of(const dirent& entry) {
    char* end = nullptr;
    const long id = std::strtol(entry.d_name, &end, 10);
    if (id <= 0 || *end != '\0') return std::nullopt;
    return static_cast<pid_t>(id);
}

// State and parent from a stat file of /proc: "<id> (<name>) <state> <parent> ...". The
// name may hold blanks and parentheses, so the fields are read after the last ')'.
std::optional<ProcessState> read_stat(const char* path) {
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

std::optional<ProcessState> state_of(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    return read_stat(path);
}

bool thread_ended(char state) { return state == 'Z' || state == 'X'; }

// Whether a thread other than the first one of `pid` still runs.
bool other_thread_runs(pid_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    const UniqueDir tasks(::opendir(path));
    if (!tasks) return false;
    while (const dirent* entry = ::readdir(tasks.get())) {
        const auto thread = id_of(*entry);
        if (!thread || *thread == pid) continue;
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", static_cast<int>(pid), static_cast<int>(*thread));
        if (const auto state = read_stat(path); state && !thread_ended(state->state)) return true;
    }
    return false;
}

// /proc shows a process by its first thread: a process whose main thread called
// pthread_exit shows as 'Z' while its other threads run. It has ended only once none does.
bool has_ended(pid_t pid, const ProcessState& state) { return thread_ended(state.state) && !other_thread_runs(pid); }

// Every process with its parent, sorted by parent.
std::vector<ProcessEntry> process_table() {
    std::vector<ProcessEntry> table;
    const UniqueDir proc(::opendir("/proc"));
    if (!proc) return table;
    while (const dirent* entry = ::readdir(proc.get())) {
        const auto pid = id_of(*entry);
        if (!pid) continue;
        // A process that ended since the listing has no stat any more: nothing to end.
        if (const auto state = state_of(*pid)) table.push_back({state->parent, *pid});
    }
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

// A message names this many running processes by id and name; the rest only by their count.
constexpr int named_at_most = 5;

// The process's name as the kernel keeps it (at most 15 bytes), without the newline.
std::string name_of(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    const UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
    char text[64];
    const ssize_t size = file ? ::read(file.get(), text, sizeof text) : -1;
    if (size <= 0) return "?";
    std::string name(text, static_cast<std::size_t>(size));
    if (name.back() == '\n') name.pop_back();
    return name;
}

// Calls `visit(pid, ended)` for each process below `root` that is still there, nearest to
// `root` first.
void visit_descendants(pid_t root, const auto& visit) {
    for (const ProcessEntry& process : descendants_of(root, process_table())) {
        const auto state = state_of(process.pid);
        if (!state) continue;  // gone meanwhile
        visit(process.pid, has_ended(process.pid, *state));
    }
}

}  // namespace

KillRound kill_descendants() noexcept { return kill_descendants(::getpid()); }

KillRound kill_descendants(pid_t root) noexcept {
    KillRound round;
    try {
        const std::vector<ProcessEntry> below = descendants_of(root, process_table());
        round.found = static_cast<int>(below.size());
        for (const ProcessEntry& process : below) {
            const UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
            if (!handle) continue;  // already gone
            const auto now = state_of(process.pid);
            // Not the one seen: the next walk decides. Ended: its parent reaps it.
            if (!now || now->parent != process.parent || has_ended(process.pid, *now)) continue;
            if (::syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0) == 0) {
                ++round.signalled;
                // 'D': waiting in the kernel, where a kill takes effect only once the wait
                // is over, if ever. Any other state ends by the kill when it next runs.
                if (now->state != 'D') ++round.ending;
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

void signal_with_children(pid_t root, int signal) noexcept {
    try {
        for (const ProcessEntry& process : process_table()) {
            if (process.parent != root) continue;
            const UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
            const auto now = handle ? state_of(process.pid) : std::nullopt;
            if (now && now->parent == root) (void)::syscall(SYS_pidfd_send_signal, handle.get(), signal, nullptr, 0);
        }
    } catch (...) {
        // Out of memory: the children go without the signal.
    }
    ::kill(root, signal);
}

bool stopped_with_children(pid_t root) noexcept {
    if (stopped(root)) return true;
    try {
        for (const ProcessEntry& process : process_table()) {
            if (process.parent == root && stopped(process.pid)) return true;
        }
    } catch (...) {
        // Out of memory: taken as not stopped.
    }
    return false;
}

bool runs_below(pid_t pid, pid_t root) noexcept {
    // Parents have smaller ids only until the ids wrap: the walk is bounded by a count.
    for (int steps = 0; pid > 1 && steps < 4096; ++steps) {
        const auto state = state_of(pid);
        if (!state) return false;
        if (state->parent == root) return true;
        pid = state->parent;
    }
    return false;
}

bool stopped(pid_t pid) noexcept {
    const auto state = state_of(pid);
    return state && (state->state == 'T' || state->state == 't');
}

DescendantCount count_descendants(pid_t root) noexcept {
    DescendantCount count;
    try {
        visit_descendants(root, [&](pid_t, bool ended) { ++(ended ? count.ended : count.running); });
    } catch (...) {
        return {};  // out of memory
    }
    return count;
}

std::string describe_descendants(pid_t root) noexcept {
    try {
        DescendantCount count;
        std::string named;
        visit_descendants(root, [&](pid_t pid, bool ended) {
            ++(ended ? count.ended : count.running);
            if (ended || count.running > named_at_most) return;
            if (!named.empty()) named += ", ";
            named += std::to_string(pid) + " (" + name_of(pid) + ")";
        });
        std::string text;
        if (count.running > 0) {
            text = std::to_string(count.running) + " still running (" + named +
                   (count.running > named_at_most ? ", ...)" : ")");
        }
        if (count.ended > 0) text += (text.empty() ? "" : "; ") + std::to_string(count.ended) + " ended, not yet reaped";
        return text;
    } catch (...) {
        return {};  // out of memory: the message goes without the census
    }
}

}  // namespace calvex::platform::posix
