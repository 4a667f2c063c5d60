// A background process and everything it starts never outlive the program that started
// it, however that program ends. The "program" here is this test executable started
// afresh (not forked: a fork would share the test's own lifeline), which starts a shell
// that starts a grandchild, and then ends in one of the ways a program can.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_support.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace calvex::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvVar;
using testing::ScratchFolder;
using testing::is_running;
using testing::wait_until;

// A shell whose own child (the grandchild) records its pid and then waits, as a server's
// worker would; the shell waits too, or ends with `exit_code` when one is given.
std::expected<Child, Error> start_tree(const fs::path& folder, const std::string& then = "exec sleep 300") {
    const std::string file = (folder / "grandchild").string();
    const std::vector<std::string> args{"-c", "sleep 300 & echo $! > '" + file + ".tmp' && mv '" + file + ".tmp' '" +
                                                  file + "'; " + then};
    return start_background_process("sh", args, folder);
}

int read_number(const fs::path& file) {
    std::ifstream in(file);
    int value = 0;
    in >> value;
    return value;
}

void write_number_file(const fs::path& file, long long value) {
    const fs::path part = file.string() + ".tmp";
    std::ofstream(part) << value;
    fs::rename(part, file);
}

enum class ProgramEnd { sigkill, sighup, sigterm, sigquit, sigsegv, abort, fatal_exit };

struct EndCase {
    ProgramEnd how;
    const char* name;
    int signal;  // sent by the test, as a user or the system would; 0: the program ends itself
};

constexpr EndCase end_cases[] = {
    {ProgramEnd::sigkill, "sigkill", SIGKILL}, {ProgramEnd::sighup, "sighup", SIGHUP},
    {ProgramEnd::sigterm, "sigterm", SIGTERM}, {ProgramEnd::sigquit, "sigquit", SIGQUIT},
    {ProgramEnd::sigsegv, "sigsegv", SIGSEGV}, {ProgramEnd::abort, "abort", 0},
    {ProgramEnd::fatal_exit, "fatal_exit", 0},
};

// The program's body, run only in the started copy of this executable: starts the tree,
// reports the ids, then ends as asked.
TEST(GuardedProgram, Run) {
    const char* folder_text = std::getenv("CALVEX_GUARDED_PROGRAM_FOLDER");
    const char* how_text = std::getenv("CALVEX_GUARDED_PROGRAM_END");
    if (folder_text == nullptr || how_text == nullptr) GTEST_SKIP() << "only run as the guarded program";
    const fs::path folder = folder_text;
    const auto how = static_cast<ProgramEnd>(std::atoi(how_text));
    auto child = start_tree(folder);
    if (!child) ::_exit(90);
    write_number_file(folder / "guard", child->native().guard_pid);
    write_number_file(folder / "server", child->id());
    if (!wait_until([&] { return fs::exists(folder / "grandchild"); })) ::_exit(91);
    write_number_file(folder / "ready", 1);
    if (!wait_until([&] { return fs::exists(folder / "go"); })) ::_exit(92);
    switch (how) {
        case ProgramEnd::abort:
            std::abort();
        case ProgramEnd::fatal_exit:
            std::_Exit(101);  // a fatal error: no clean-up of any kind runs
        default:
            for (;;) ::pause();
    }
}

class ProgramEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnds, NoProcessOfTheTreeIsLeft) {
    const ScratchFolder scratch;
    const fs::path folder = scratch.path();
    pid_t program = 0;
    {
        const ScopedEnvVar folder_env("CALVEX_GUARDED_PROGRAM_FOLDER", folder.string());
        const ScopedEnvVar how_env("CALVEX_GUARDED_PROGRAM_END", std::to_string(static_cast<int>(GetParam().how)));
        std::string name = "guarded-program";
        std::string filter = "--gtest_filter=GuardedProgram.Run";
        char* argv[] = {name.data(), filter.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&program, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    }

    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "ready") || !is_running(program); }));
    ASSERT_TRUE(fs::exists(folder / "ready")) << "the program could not start its tree";
    const int guard = read_number(folder / "guard");
    const int server = read_number(folder / "server");
    const int grandchild = read_number(folder / "grandchild");
    ASSERT_TRUE(is_running(server));
    ASSERT_TRUE(is_running(grandchild));

    write_number_file(folder / "go", 1);
    if (GetParam().signal != 0) ::kill(program, GetParam().signal);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    if (GetParam().how == ProgramEnd::fatal_exit) {
        EXPECT_EQ(WEXITSTATUS(status), 101);
    }

    EXPECT_TRUE(wait_until([&] { return !is_running(server) && !is_running(grandchild); }))
        << "the server tree outlived the program";
    EXPECT_TRUE(wait_until([&] { return !is_running(guard); })) << "the guard outlived the server";
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ProgramEnds, ::testing::ValuesIn(end_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessGuard, EndsWithTheServerAndTakesItsLeftoversAlong) {
    const ScratchFolder scratch;
    auto child = start_tree(scratch.path(), "exit 3");
    ASSERT_TRUE(child) << child.error().text();
    const ExitWatch watch(*child);
    const int guard = static_cast<int>(child->native().guard_pid);

    ASSERT_TRUE(wait_until([&] { return watch.exit_code().has_value(); }));
    EXPECT_EQ(watch.exit_code(), 3u);
    ASSERT_TRUE(fs::exists(scratch.path() / "grandchild"));
    EXPECT_TRUE(wait_until([&] { return !is_running(read_number(scratch.path() / "grandchild")); }));
    EXPECT_FALSE(is_running(guard));

    end_process_tree(*std::move(child));  // after the fact: harmless
}

TEST(ExitWatch, ToldNothingWhileTheProcessRunsAndTheSignalAfterIt) {
    const ScratchFolder scratch;
    auto child = start_tree(scratch.path());
    ASSERT_TRUE(child) << child.error().text();
    const ExitWatch watch(*child);
    ASSERT_TRUE(wait_until([&] { return fs::exists(scratch.path() / "grandchild"); }));
    EXPECT_EQ(watch.exit_code(), std::nullopt);

    ::kill(static_cast<pid_t>(child->id()), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return watch.exit_code().has_value(); }));
    EXPECT_EQ(watch.exit_code(), 128u + SIGKILL);
    end_process_tree(*std::move(child));
}

}  // namespace
}  // namespace calvex::platform
#endif
