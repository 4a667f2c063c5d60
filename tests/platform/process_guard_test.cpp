// A background process and everything it starts never outlive the program that started
// it, however that program ends, nor the guard that holds it. The "program" here is this
// test executable started afresh (not forked: a fork would share the test's own
// lifeline), which starts a shell that starts grandchildren the ways servers do: in its
// group, in a session of their own, as a daemon (own session, double fork), and one whose
// main thread has ended while another runs on; then the program ends in one of the ways
// a program can.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/process_guard.hpp"
#include "platform/posix_support.hpp"
#include "platform/process.hpp"
#include "platform/tree_members.hpp"

extern char** environ;

namespace calvex::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvVar;
using testing::TreeFolder;
using testing::is_running;
using testing::member_command;
using testing::processes_working_in;
using testing::read_number;
using testing::wait_until;
using testing::write_number_file;

// The grandchildren the tree's shell starts, each recording its pid in the file named here.
constexpr const char* grandchildren[] = {"in-group", "own-session", "daemon", "thread-leader"};

// A shell command that records its pid in folder/name and then waits, as a server's
// worker would.
std::string recorded_sleeper(const fs::path& folder, const char* name) {
    const std::string file = (folder / name).string();
    return "sh -c 'echo $$ > \"" + file + ".tmp\" && mv \"" + file + ".tmp\" \"" + file + "\" && exec sleep 300'";
}

// A shell whose own children (the grandchildren) record their pids and then wait; the
// shell waits too, or ends with `then`.
std::expected<Child, Error> start_tree(const fs::path& folder, const std::string& then = "exec sleep 300") {
    const auto recorded = [&](const char* name) { return recorded_sleeper(folder, name); };
    const std::string script = recorded("in-group") + " & setsid " + recorded("own-session") + " & (setsid " +
                               recorded("daemon") + " &); " + member_command("thread-leader", "thread-leader") +
                               " & until [ -e in-group ] && [ -e own-session ] && [ -e daemon ] && " +
                               "[ -e thread-leader ]; do sleep 0.02; done; " + then;
    return start_background_process("sh", std::vector<std::string>{"-c", script}, folder);
}

bool tree_recorded(const fs::path& folder) {
    return std::ranges::all_of(grandchildren, [&](const char* name) { return fs::exists(folder / name); });
}

enum class ProgramEnd { sigkill, sighup, sigterm, sigquit, sigsegv, abort, fatal_exit, clean_exit };

struct EndCase {
    ProgramEnd how;
    const char* name;
    int signal;  // sent by the test, as a user or the system would; 0: the program ends itself
    bool to_group = false;  // sent to the program's whole process group, as process managers do
};

constexpr EndCase end_cases[] = {
    {ProgramEnd::sigkill, "sigkill", SIGKILL},
    {ProgramEnd::sigkill, "group_sigkill", SIGKILL, true},
    {ProgramEnd::sighup, "sighup", SIGHUP},
    {ProgramEnd::sigterm, "sigterm", SIGTERM},
    {ProgramEnd::sigterm, "group_sigterm", SIGTERM, true},
    {ProgramEnd::sigquit, "sigquit", SIGQUIT},
    {ProgramEnd::sigsegv, "sigsegv", SIGSEGV},
    {ProgramEnd::abort, "abort", 0},
    {ProgramEnd::fatal_exit, "fatal_exit", 0},
};

int parent_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto name_end = line.rfind(')');
    return name_end == std::string::npos ? 0 : std::atoi(line.c_str() + name_end + 4);
}

bool tree_gone(const fs::path& folder) { return processes_working_in(folder).empty(); }

// Starts this executable again as a guarded program running `test`, told the folder and
// how to end, in a process group of its own. With `hold_guard`, the guard it starts waits
// in hold_guard() below.
pid_t start_program(const char* test, const fs::path& folder, ProgramEnd how, bool hold_guard = false) {
    const ScopedEnvVar folder_env("CALVEX_GUARDED_PROGRAM_FOLDER", folder.string());
    const ScopedEnvVar how_env("CALVEX_GUARDED_PROGRAM_END", std::to_string(static_cast<int>(how)));
    const ScopedEnvVar hold_env("CALVEX_TEST_HOLD_GUARD",
                                hold_guard ? std::optional<std::string>(folder.string()) : std::nullopt);
    std::string name = "guarded-program";
    std::string filter = std::string("--gtest_filter=") + test;
    char* argv[] = {name.data(), filter.data(), nullptr};
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t program = 0;
    const int error = ::posix_spawn(&program, "/proc/self/exe", nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    return error == 0 ? program : 0;
}

// While CALVEX_TEST_HOLD_GUARD names a folder, a guard started from this executable records
// its pid there as "held" and waits for the file "go" before its own start-up hook runs
// (a constructor with a priority runs before those without): the program can end while
// its guard is still loading, at a moment the test chooses.
void hold_guard(int argc, char** argv, char** /*envp*/) {
    const char* folder = std::getenv("CALVEX_TEST_HOLD_GUARD");
    if (folder == nullptr || argc < 2 || std::strcmp(argv[1], posix::process_guard_flag) != 0) return;
    write_number_file(fs::path(folder) / "held", ::getpid());
    (void)wait_until([&] { return fs::exists(fs::path(folder) / "go"); });
}

[[gnu::section(".init_array.00101"), gnu::used]] void (*const hold_guard_entry)(int, char**, char**) = hold_guard;

// Run only in a started copy of this executable.
std::optional<std::pair<fs::path, ProgramEnd>> guarded_program_orders() {
    const char* folder = std::getenv("CALVEX_GUARDED_PROGRAM_FOLDER");
    const char* how = std::getenv("CALVEX_GUARDED_PROGRAM_END");
    if (folder == nullptr || how == nullptr) return std::nullopt;
    return std::pair{fs::path(folder), static_cast<ProgramEnd>(std::atoi(how))};
}

[[noreturn]] void end_program(ProgramEnd how) {
    switch (how) {
        case ProgramEnd::abort:
            std::abort();
        case ProgramEnd::fatal_exit:
            std::_Exit(101);  // a fatal error: no clean-up of any kind runs
        case ProgramEnd::clean_exit:
            std::exit(0);
        default:
            for (;;) ::pause();  // until the test's signal
    }
}

// The program's body: starts the tree, reports the ids, then ends as asked.
TEST(GuardedProgram, Run) {
    const auto orders = guarded_program_orders();
    if (!orders) GTEST_SKIP() << "only run as the guarded program";
    const auto& [folder, how] = *orders;
    auto child = start_tree(folder);
    if (!child) ::_exit(90);
    write_number_file(folder / "guard", child->native().guard_pid);
    write_number_file(folder / "server", child->id());
    if (!wait_until([&] { return tree_recorded(folder); })) ::_exit(91);
    write_number_file(folder / "ready", 1);
    if (!wait_until([&] { return fs::exists(folder / "go"); })) ::_exit(92);
    end_program(how);
}

// The program's body when it ends while its guard is loading: the start is left to a
// thread, which waits for the guard's report.
TEST(GuardedProgram, EndWhileTheGuardLoads) {
    const auto orders = guarded_program_orders();
    if (!orders) GTEST_SKIP() << "only run as the guarded program";
    const auto& [folder, how] = *orders;
    std::thread([folder] { (void)start_tree(folder); }).detach();
    if (!wait_until([&] { return fs::exists(folder / "held"); })) ::_exit(91);
    end_program(how);
}

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ProgramEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnds, NoProcessOfTheTreeIsLeft) {
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    const pid_t program = start_program("GuardedProgram.Run", folder, GetParam().how);
    ASSERT_GT(program, 0);

    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "ready") || !is_running(program); }));
    ASSERT_TRUE(fs::exists(folder / "ready")) << "the program could not start its tree";
    const int guard = read_number(folder / "guard");
    ASSERT_TRUE(is_running(read_number(folder / "server")));
    for (const char* name : grandchildren) ASSERT_TRUE(is_running(read_number(folder / name))) << name;

    write_number_file(folder / "go", 1);
    if (GetParam().signal != 0) ::kill(GetParam().to_group ? -program : program, GetParam().signal);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    if (GetParam().how == ProgramEnd::fatal_exit) {
        EXPECT_EQ(WEXITSTATUS(status), 101);
    }

    EXPECT_TRUE(wait_until([&] { return tree_gone(folder); })) << "the server tree outlived the program";
    EXPECT_TRUE(wait_until([&] { return !is_running(guard); })) << "the guard outlived the server";
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ProgramEnds, ::testing::ValuesIn(end_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The guard is this executable loading anew; a program that ends meanwhile, by a signal
// or by itself, must not get a server that nobody will end.
constexpr EndCase loading_end_cases[] = {
    {ProgramEnd::sigterm, "sigterm", SIGTERM},
    {ProgramEnd::sigkill, "sigkill", SIGKILL},
    {ProgramEnd::clean_exit, "clean_exit", 0},
};

class ProgramEndsWhileTheGuardLoads : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEndsWhileTheGuardLoads, NothingIsStarted) {
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    const pid_t program = start_program("GuardedProgram.EndWhileTheGuardLoads", folder, GetParam().how, true);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "held") || !is_running(program); }));
    ASSERT_TRUE(fs::exists(folder / "held")) << "the program did not start its guard";
    const int guard = read_number(folder / "held");

    if (GetParam().signal != 0) ::kill(program, GetParam().signal);
    ASSERT_EQ(::waitpid(program, nullptr, 0), program);
    write_number_file(folder / "go", 1);

    ASSERT_TRUE(wait_until([&] { return !is_running(guard); })) << "the guard outlived the program";
    EXPECT_TRUE(tree_gone(folder)) << "a server was started for a program that had gone";
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ProgramEndsWhileTheGuardLoads, ::testing::ValuesIn(loading_end_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A user's kill -9 or a process manager may hit either process of the guard: the server's
// tree still ends, and the program's watch tells that the server is gone.
class GuardKilled : public ::testing::TestWithParam<bool> {};

TEST_P(GuardKilled, TheServerTreeEndsAndTheWatchTellsIt) {
    const TreeFolder scratch;
    auto child = start_tree(scratch.path());
    ASSERT_TRUE(child) << child.error().text();
    const ExitWatch watch(*child);
    ASSERT_TRUE(wait_until([&] { return tree_recorded(scratch.path()); }));
    const bool keeper = GetParam();
    const int victim = keeper ? parent_of(static_cast<int>(child->id())) : static_cast<int>(child->native().guard_pid);
    ASSERT_GT(victim, 1);

    ::kill(victim, SIGKILL);
    EXPECT_TRUE(wait_until([&] { return tree_gone(scratch.path()); })) << "the server tree outlived its guard";
    ASSERT_TRUE(wait_until([&] { return watch.exit_code().has_value(); }));
    EXPECT_EQ(watch.exit_code(), 128u + SIGKILL);
    end_process_tree(*std::move(child));  // after the fact: harmless
}

INSTANTIATE_TEST_SUITE_P(EitherProcess, GuardKilled, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "keeper" : "guard"); });

TEST(ProcessGuard, EndsWithTheServerAndTakesItsLeftoversAlong) {
    const TreeFolder scratch;
    auto child = start_tree(scratch.path(), "exit 3");
    ASSERT_TRUE(child) << child.error().text();
    const ExitWatch watch(*child);
    const int guard = static_cast<int>(child->native().guard_pid);

    ASSERT_TRUE(wait_until([&] { return watch.exit_code().has_value(); }));
    EXPECT_EQ(watch.exit_code(), 3u);
    ASSERT_TRUE(tree_recorded(scratch.path()));
    // The guard exits only after everything below it has ended and been reaped.
    EXPECT_TRUE(tree_gone(scratch.path()));
    EXPECT_FALSE(is_running(guard));

    end_process_tree(*std::move(child));  // after the fact: harmless
}

// A server's descendant that has become another user (sudo does) may not be signalled by
// the guard; ending the tree ends all else and then returns instead of waiting for it.
// The guarded side runs as an unprivileged user in a forked helper; the other user is
// root, reached through a set-user-ID copy of setpriv.
TEST(ProcessGuard, ADescendantOfAnotherUserDoesNotHoldUpTheEnd) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting up a process of another user needs root";
    const TreeFolder scratch;
    const fs::path& folder = scratch.path();
    fs::permissions(folder, fs::perms::all);
    const fs::path become_root = folder / "become-root";
    fs::copy_file("/usr/bin/setpriv", become_root);
    fs::permissions(become_root, fs::perms::set_uid | fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const auto recorded = [&](const char* name) { return recorded_sleeper(folder, name); };
    const std::string script = recorded("ours") + " & ./become-root --reuid=0 --regid=0 --clear-groups " +
                               recorded("root") + " & exec sleep 300";

    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0) {
            ::_exit(90);
        }
        auto child = start_background_process("sh", std::vector<std::string>{"-c", script}, folder);
        if (!child) ::_exit(91);
        if (!wait_until([&] { return fs::exists(folder / "ours") && fs::exists(folder / "root"); })) ::_exit(92);
        end_process_tree(*std::move(child));
        ::_exit(0);
    }

    const bool ended = wait_until([&] { return !is_running(helper); });
    if (!ended) ::kill(helper, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(ended) << "ending the tree waits for what it cannot end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const int root_process = read_number(folder / "root");
    EXPECT_TRUE(is_running(root_process)) << "the other user's process could be signalled after all";
    EXPECT_EQ(processes_working_in(folder), std::vector<int>{root_process}) << "the guard left one of its own";
}

TEST(ExitWatch, ToldNothingWhileTheProcessRunsAndTheSignalAfterIt) {
    const TreeFolder scratch;
    auto child = start_tree(scratch.path());
    ASSERT_TRUE(child) << child.error().text();
    const ExitWatch watch(*child);
    ASSERT_TRUE(wait_until([&] { return tree_recorded(scratch.path()); }));
    EXPECT_EQ(watch.exit_code(), std::nullopt);

    ::kill(static_cast<pid_t>(child->id()), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return watch.exit_code().has_value(); }));
    EXPECT_EQ(watch.exit_code(), 128u + SIGKILL);
    EXPECT_TRUE(tree_gone(scratch.path()));
    end_process_tree(*std::move(child));
}

}  // namespace
}  // namespace calvex::platform
#endif
