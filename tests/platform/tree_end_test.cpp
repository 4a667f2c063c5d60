// Ending a guarded tree whatever its processes do: members in odd states end with it
// before the end returns, and what cannot be ended holds up neither the guard nor the
// program for more than a while; each says on standard error what it leaves.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_support.hpp"
#include "platform/process.hpp"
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

// A guard stopped as a debugger or a job-control stop holds it: it answers nothing until
// it runs again, which it does when this goes.
class StoppedGuard {
public:
    explicit StoppedGuard(int guard) : guard_(guard) { ::kill(guard_, SIGSTOP); }
    ~StoppedGuard() { ::kill(guard_, SIGCONT); }
    StoppedGuard(const StoppedGuard&) = delete;
    StoppedGuard& operator=(const StoppedGuard&) = delete;

private:
    int guard_;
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

TEST(TreeEnd, AGuardThatDoesNotAnswerHoldsUpTheEndOnlyForAWhile) {
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    const ScratchFolder logs;
    const fs::path log = logs.path() / "stderr";
    auto child = start_shell(folder, "sleep 300 & echo $! > worker.tmp && mv worker.tmp worker && exec sleep 300");
    ASSERT_TRUE(child) << child.error().text();
    const int guard = static_cast<int>(child->native().guard_pid);
    const int server = static_cast<int>(child->id());
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "worker"); }));
    const int worker = read_number(folder / "worker");
    const StoppedGuard stopped(guard);
    ASSERT_TRUE(wait_until([&] { return state_letter(guard) == 'T'; }));

    const std::string said = said_while_ending(*std::move(child), log);
    EXPECT_NE(said.find("process guard " + std::to_string(guard) + " ended nothing for"), std::string::npos) << said;
    for (const int pid : {server, worker}) {
        EXPECT_NE(said.find(std::to_string(pid) + " (sleep)"), std::string::npos) << said;
    }
    EXPECT_TRUE(is_running(server)) << "the guard ended the tree although it was stopped: the case was not made";

    // Once it runs again, the guard takes the request to end that reached it meanwhile.
    ::kill(guard, SIGCONT);
    EXPECT_TRUE(wait_until([&] { return processes_working_in(folder).empty(); }));
    EXPECT_TRUE(wait_until([&] { return !is_running(guard); }));
    reap_if_ended(guard);
}

// A server with thousands of workers must not turn the exit's one line into pages: what
// still runs is counted and a few of it named; what has ended only counted.
TEST(TreeEnd, WhatIsLeftIsToldInOneShortLineHoweverBigTheTree) {
    constexpr int workers = 100;
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    const ScratchFolder logs;
    const fs::path log = logs.path() / "stderr";
    auto child = start_shell(folder, member_command("zombie", "zombie") + " & i=0; while [ $i -lt " +
                                         std::to_string(workers) + " ]; do sleep 300 & i=$((i+1)); done; exec sleep 300");
    ASSERT_TRUE(child) << child.error().text();
    const int guard = static_cast<int>(child->native().guard_pid);
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "zombie"); }));
    const int zombie = read_number(folder / "zombie");
    // The workers, the zombie's parent and the server; the keeper works elsewhere. A busy
    // machine takes its time to start them.
    ASSERT_TRUE(wait_until([&] { return processes_working_in(folder).size() == workers + 2; }, std::chrono::seconds(120)));
    const StoppedGuard stopped(guard);
    ASSERT_TRUE(wait_until([&] { return state_letter(guard) == 'T'; }));

    const std::string said = said_while_ending(*std::move(child), log);
    EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
    EXPECT_LT(said.size(), 300u) << said;  // listing each would take well over 1,000
    EXPECT_NE(said.find(std::to_string(workers + 3) + " still running ("), std::string::npos) << said;
    EXPECT_NE(said.find("; 1 ended, not yet reaped"), std::string::npos) << said;
    EXPECT_EQ(said.find(std::to_string(zombie) + " ("), std::string::npos) << said;

    ::kill(guard, SIGCONT);
    EXPECT_TRUE(wait_until([&] { return processes_working_in(folder).empty(); }));
    EXPECT_TRUE(wait_until([&] { return !is_running(guard); }));
    reap_if_ended(guard);
}

}  // namespace
}  // namespace calvex::platform
#endif
