// Ending a guarded tree whatever its processes do: members in odd states end with it
// before the end returns, and what cannot be ended holds up neither the guard nor the
// program for more than a while; each says on standard error what it leaves.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_support.hpp"
#include "platform/process.hpp"
#include "platform/posix/process_tree.hpp"
#include "platform/tree_members.hpp"

namespace calvex::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::TreeFolder;
using testing::is_running;
using testing::member_command;
using testing::processes_working_in;
using testing::read_number;
using testing::state_letter;
using testing::wait_until;

std::expected<Child, Error> start_shell(const fs::path& folder, const std::string& script) {
    return start_background_process("sh", std::vector<std::string>{"-c", script}, folder);
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool gone(int pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

// Standard error of this process goes to a file meanwhile, and with it that of the
// guards started meanwhile, which keep it.
class StderrToFile {
public:
    explicit StderrToFile(const fs::path& file) : saved_(::dup(STDERR_FILENO)) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrToFile() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

private:
    int saved_;
};

// Ends the tree of `child` and gives what the program said on standard error meanwhile.
std::string said_while_ending(Child child, const fs::path& log) {
    {
        const StderrToFile capture(log);
        end_process_tree(std::move(child));
    }
    return read_text(log);
}

struct MemberCase {
    const char* kind;   // see member_command()
    char state;         // its state letter once recorded; 0: not looked at (it moves on)
    bool running;       // whether a thread of it runs then
};

constexpr MemberCase member_cases[] = {
    {"thread-leader", 'Z', true},  // shows as ended, but its other thread runs
    {"zombie", 'Z', false},        // has ended: only to be reaped
    {"stopped", 'T', true},
    {"ignores-sigterm", 'S', true},
    {"fork-chain", 0, true},
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.kind; }

class TreeMember : public ::testing::TestWithParam<MemberCase> {};

// Beside a live server; the end reaps everything before it returns.
TEST_P(TreeMember, EndsWithTheTreeBeforeTheEndReturns) {
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    auto child = start_shell(folder, member_command(GetParam().kind, "member") + " & exec sleep 300");
    ASSERT_TRUE(child) << child.error().text();
    const int guard = static_cast<int>(child->native().guard_pid);
    const int server = static_cast<int>(child->id());
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "member"); }));
    const int member = read_number(folder / "member");
    if (GetParam().state != 0) {
        ASSERT_TRUE(wait_until([&] { return state_letter(member) == GetParam().state; })) << state_letter(member);
        ASSERT_EQ(is_running(member), GetParam().running);
    }

    end_process_tree(*std::move(child));

    EXPECT_EQ(processes_working_in(folder), std::vector<int>{}) << "the tree outlived its end";
    for (const int pid : {member, server, guard}) EXPECT_TRUE(gone(pid)) << pid << " was left unreaped";
}

INSTANTIATE_TEST_SUITE_P(InAnyState, TreeMember, ::testing::ValuesIn(member_cases), [](const auto& info) {
    std::string name = info.param.kind;
    std::ranges::replace(name, '-', '_');
    return name;
});

// Holds a process as a debugger does: once killed it stays a zombie for its tracer, and
// its parent cannot reap it.
class Tracer {
public:
    explicit Tracer(int pid) : pid_(::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? pid : 0) {}
    ~Tracer() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, __WALL);  // hands it on to its parent, which reaps it
    }
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;
    explicit operator bool() const { return pid_ != 0; }

private:
    int pid_;
};

// Reaps our child `pid` once it has ended, and only then: a guard that failed to end
// would hold up the test.
void reap_if_ended(int pid) {
    if (!is_running(pid)) ::waitpid(pid, nullptr, 0);
}

TEST(TreeEnd, TheGuardGivesUpOnWhatDoesNotEndNamesItAndExits) {
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    const ScratchFolder logs;
    const fs::path log = logs.path() / "stderr";
    std::optional<Child> child;
    {
        const StderrToFile capture(log);
        auto started = start_shell(folder, "sleep 300 & echo $! > held.tmp && mv held.tmp held && exec sleep 300");
        ASSERT_TRUE(started) << started.error().text();
        child.emplace(*std::move(started));
    }
    const int guard = static_cast<int>(child->native().guard_pid);
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "held"); }));
    const int held = read_number(folder / "held");
    const Tracer debugger(held);
    if (!debugger) GTEST_SKIP() << "this process may not trace its own children here";

    end_process_tree(*std::move(child));

    // Left to itself when it took longer than the program waits; it still ends by itself.
    EXPECT_TRUE(wait_until([&] { return !is_running(guard); })) << "the guard walks the tree on and on";
    reap_if_ended(guard);
    EXPECT_EQ(state_letter(held), 'Z') << "the debugger did not hold it: the case was not made";
    EXPECT_EQ(processes_working_in(folder), std::vector<int>{}) << "the guard gave up before it ended the rest";
    // What has ended is counted, never named as if it still ran.
    const std::string said = read_text(log);
    EXPECT_NE(said.find("giving up on 1 ended, not yet reaped"), std::string::npos) << said;
    EXPECT_EQ(said.find(std::to_string(held) + " ("), std::string::npos) << said;
}

// The server's shell as the attack of a process of the tree: it finds its keeper (its
// parent) and the guard above it and stops both, once, or again and again from a session
// of its own, out of the server's group.
std::string stopping_guard_and_keeper(bool again) {
    return std::string("sleep 300 & echo $! > worker.tmp && mv worker.tmp worker; keeper=$PPID; "
                       "guard=$(sed 's/.*) . //' /proc/$keeper/stat | cut -d' ' -f1); kill -STOP $guard $keeper; ") +
           (again ? "setsid sh -c 'while :; do kill -STOP \"$@\" 2>/dev/null; done' stopper $guard $keeper & " : "") +
           "echo stopped > stopped.tmp && mv stopped.tmp stopped; exec sleep 300";
}

// Kills and reaps the guard `pid` and its children (the keeper), unless it was reaped
// before. A handle taken at the start tells: once the guard has been reaped its id may
// name another process.
class EndLeftGuard {
public:
    explicit EndLeftGuard(int pid) : pid_(pid), handle_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~EndLeftGuard() {
        if (handle_ < 0) return;
        siginfo_t state{};
        // Not reaped yet, so its id is still its own: only this test reaps it.
        const bool unreaped = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(handle_), &state, WEXITED | WNOHANG | WNOWAIT) == 0;
        if (unreaped) {
            posix::signal_with_children(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(handle_);
    }
    EndLeftGuard(const EndLeftGuard&) = delete;
    EndLeftGuard& operator=(const EndLeftGuard&) = delete;

private:
    int pid_;
    int handle_;
};

class GuardAndKeeperStopped : public ::testing::TestWithParam<bool> {};

// Stopped once, they go on when the exit continues them and end the tree themselves;
// stopped again at once, they are ended with the tree by the exit. Nothing is left.
TEST_P(GuardAndKeeperStopped, TheExitStillEndsTheWholeTree) {
    const bool again = GetParam();
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    const ScratchFolder logs;
    auto child = start_shell(folder, stopping_guard_and_keeper(again));
    ASSERT_TRUE(child) << child.error().text();
    const int guard = static_cast<int>(child->native().guard_pid);
    const int server = static_cast<int>(child->id());
    // Should the exit leave them, or a failed step end the test before it, guard and keeper
    // would hold this test's output open for ever, stopped or not.
    const EndLeftGuard end_left_guard(guard);
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "worker") && fs::exists(folder / "stopped"); }));
    const int worker = read_number(folder / "worker");
    ASSERT_TRUE(wait_until([&] { return state_letter(guard) == 'T'; })) << "the case was not made";

    const std::string said = said_while_ending(*std::move(child), logs.path() / "stderr");

    EXPECT_EQ(processes_working_in(folder), std::vector<int>{}) << "the tree outlived the exit: " << said;
    // Ended in the guard's place, what had ended below it is reaped by the system.
    for (const int pid : {worker, server, guard}) {
        EXPECT_TRUE(wait_until([&] { return gone(pid); })) << pid << " was left: " << state_letter(pid);
    }
    EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(OnceOrAgain, GuardAndKeeperStopped, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "again_and_again" : "once"; });

// The rule by which guard and exit judge a tree that is being ended: a walk that sees it
// shrink, or kills what ends once it runs, is progress; only nine walks in a row without
// either give up.
TEST(TreeEndProgress, GivesUpOnlyAfterNineWalksInARowWithoutProgress) {
    struct Walk {
        bool shrank;
        int ending;
    };
    const Walk stuck{false, 0};
    const struct {
        const char* name;
        std::vector<Walk> walks;
        bool keeps_going;
    } cases[] = {
        {"eight stuck walks", std::vector<Walk>(8, stuck), true},
        {"nine stuck walks", std::vector<Walk>(9, stuck), false},
        {"a shrinking walk starts the count again", [&] {
             std::vector<Walk> walks(8, stuck);
             walks.push_back({true, 0});
             walks.insert(walks.end(), 8, stuck);
             return walks;
         }(), true},
        {"a walk that kills what ends once it runs starts it again", [&] {
             std::vector<Walk> walks(8, stuck);
             walks.push_back({false, 1});
             walks.insert(walks.end(), 8, stuck);
             return walks;
         }(), true},
    };
    for (const auto& c : cases) {
        posix::TreeEndProgress progress;
        bool going = true;
        for (const Walk& walk : c.walks) going = progress.keep_going(walk.shrank, walk.ending);
        EXPECT_EQ(going, c.keeps_going) << c.name;
    }
}

// The guard's end kills the server's process group at once, not only the keeper's: it
// reaches a member of that group that no walk below the guard finds (here one that
// joined it from outside the tree, as only a group's kill can reach it).
TEST(TreeEnd, TheGuardsEndReachesTheServersProcessGroup) {
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    auto child = start_shell(folder, "echo up > up.tmp && mv up.tmp up && exec sleep 300");
    ASSERT_TRUE(child) << child.error().text();
    const pid_t server = static_cast<pid_t>(child->id());
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "up"); }));
    int joined[2];
    ASSERT_EQ(::pipe2(joined, O_CLOEXEC), 0);
    const pid_t member = ::fork();
    ASSERT_GE(member, 0);
    if (member == 0) {
        const char answer = ::setpgid(0, server) == 0 ? 'y' : 'n';
        (void)!::write(joined[1], &answer, 1);
        ::execl("/bin/sleep", "sleep", "300", nullptr);
        ::_exit(127);
    }
    ::close(joined[1]);
    char answer = 'n';
    (void)!::read(joined[0], &answer, 1);
    ::close(joined[0]);
    struct EndMember {
        pid_t pid;
        ~EndMember() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } end_member{member};
    ASSERT_EQ(answer, 'y') << "it could not join the server's group: the case was not made";

    end_process_tree(*std::move(child));

    int status = 0;
    ASSERT_TRUE(wait_until([&] { return ::waitpid(member, &status, WNOHANG) == member; }))
        << "the server's group outlived the end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The exit waits for its guard as long as the tree below it keeps ending, however long
// that takes: here its processes end one after another, each held a while by a debugger
// after its kill, over more than the exit's bound.
TEST(TreeEnd, TheExitWaitsForTheGuardWhileTheTreeEnds) {
    constexpr int held_count = 6;
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    const ScratchFolder logs;
    std::string script;
    for (int i = 0; i < held_count; ++i) {
        script += "sleep 300 & echo $! > w" + std::to_string(i) + ".tmp && mv w" + std::to_string(i) + ".tmp w" +
                  std::to_string(i) + "; ";
    }
    auto child = start_shell(folder, script + "exec sleep 300");
    ASSERT_TRUE(child) << child.error().text();
    const int guard = static_cast<int>(child->native().guard_pid);
    std::vector<std::unique_ptr<Tracer>> debuggers;
    for (int i = 0; i < held_count; ++i) {
        const fs::path file = folder / ("w" + std::to_string(i));
        ASSERT_TRUE(wait_until([&] { return fs::exists(file); }));
        debuggers.push_back(std::make_unique<Tracer>(read_number(file)));
        if (!*debuggers.back()) GTEST_SKIP() << "this process may not trace its own children here";
    }
    // Lets one go after the other, 400 ms apart: together longer than the exit waits for a
    // tree in which nothing ends.
    std::jthread releasing([&](std::stop_token stop) {
        for (auto& debugger : debuggers) {
            for (int i = 0; i < 20 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            debugger.reset();
        }
    });

    const std::string said = said_while_ending(*std::move(child), logs.path() / "stderr");

    EXPECT_EQ(said.find("ended nothing"), std::string::npos) << said;
    EXPECT_TRUE(gone(guard)) << "the exit left its guard while the tree was still ending";
    releasing.request_stop();
}

// A server with thousands of workers must not turn the exit's one line into pages: what
// still runs is counted and a few of it named; what has ended only counted.
TEST(TreeEnd, WhatIsLeftIsToldInOneShortLineHoweverBigTheTree) {
    constexpr int workers = 100;
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    // Not guarded: the census of a tree that runs on, as the guard and the exit take it.
    const std::string script = member_command("zombie", folder / "zombie") + " & i=0; while [ $i -lt " +
                               std::to_string(workers) + " ]; do sleep 300 & i=$((i+1)); done; exec sleep 300";
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), nullptr);
        ::_exit(127);
    }
    ::setpgid(shell, shell);
    struct EndShell {
        pid_t group;
        ~EndShell() {
            ::kill(-group, SIGKILL);
            ::waitpid(group, nullptr, 0);
        }
    } end_shell{shell};
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "zombie"); }));
    const int zombie = read_number(folder / "zombie");
    // The workers and the zombie's parent; a busy machine takes its time to start them.
    ASSERT_TRUE(wait_until([&] { return posix::count_descendants(shell).running == workers + 1; },
                           std::chrono::seconds(120)));
    ASSERT_TRUE(wait_until([&] { return state_letter(zombie) == 'Z'; }));

    const std::string said = posix::describe_descendants(shell);
    EXPECT_EQ(std::ranges::count(said, '\n'), 0) << said;
    EXPECT_LT(said.size(), 300u) << said;  // listing each would take well over 1,000
    EXPECT_EQ(said.find(std::to_string(workers + 1) + " still running ("), 0u) << said;
    EXPECT_NE(said.find("; 1 ended, not yet reaped"), std::string::npos) << said;
    EXPECT_EQ(said.find(std::to_string(zombie) + " ("), std::string::npos) << said;
}

}  // namespace
}  // namespace calvex::platform
#endif
