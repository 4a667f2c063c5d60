// Background processes of the POSIX implementation, with real programs.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/posix_support.hpp"
#include "platform/process.hpp"

namespace calvex::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvVar;
using testing::ScratchFolder;
using testing::is_running;
using testing::wait_until;
using testing::write_text;

// Mode 0755 lets owner, group and others execute the file.
void make_executable(const fs::path& file, const std::string& text) {
    write_text(file, text);
    ::chmod(file.c_str(), 0755);
}

// A missing file gives an empty vector; lines come back without their newline.
std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// sh that writes what it sees into `out` (renamed into place, so it appears whole) and waits.
std::expected<Child, Error> start_reporting_shell(const fs::path& out, const fs::path& working_dir,
                                                  const std::string& extra = "") {
    // With sh -c, the first argument after the script becomes $0 and the next becomes $1, so "one
    // two" arriving as one line proves that arguments are passed as whole words. exec makes sleep
    // take over the shell's process, so the pid stays the same.
    const std::vector<std::string> args{
        "-c",
        "printf '%s\\n' \"$PWD\" \"$0\" \"$1\" > '" + out.string() + ".tmp' && mv '" + out.string() + ".tmp' '" +
            out.string() + "'; " + extra + "exec sleep 60",
        "zero", "one two"};
    return start_background_process("sh", args, working_dir);
}

// first/tool exists but is not executable and is skipped, both resolves to the earlier PATH entry,
// and dir-tool is only a folder.
TEST(FindProgram, SearchesPathInOrderForExecutableFiles) {
    const ScratchFolder scratch;
    const fs::path first = scratch.path() / "first";
    const fs::path second = scratch.path() / "second";
    make_executable(second / "tool", "#!/bin/sh\n");
    write_text(first / "tool", "not executable");
    ::chmod((first / "tool").c_str(), 0644);
    fs::create_directories(first / "dir-tool");
    make_executable(first / "both", "#!/bin/sh\n");
    make_executable(second / "both", "#!/bin/sh\n");

    const ScopedEnvVar path("PATH", first.string() + ":" + second.string());
    EXPECT_EQ(find_program("tool"), second / "tool");
    EXPECT_EQ(find_program("both"), first / "both");
    EXPECT_EQ(find_program("dir-tool"), std::nullopt);
    EXPECT_EQ(find_program("absent"), std::nullopt);
    EXPECT_EQ(find_program(""), std::nullopt);
    // A name with a slash is taken as a path and is returned as it is, without checking it.
    EXPECT_EQ(find_program("./relative/tool"), fs::path("./relative/tool"));  // a path, not searched
}

TEST(FindProgram, AnEmptyEntryIsTheCurrentFolderMadeAbsolute) {
    const ScratchFolder scratch;
    make_executable(scratch.path() / "here-tool", "#!/bin/sh\n");
    const fs::path before = fs::current_path();
    ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
    std::optional<fs::path> found;
    {
        // The empty entry between the two colons stands for the current folder.
        const ScopedEnvVar path("PATH", "/nonexistent::/also-not");
        found = find_program("here-tool");
    }
    // Changing back before any assertion keeps a failure from leaving the process inside a folder
    // that is about to be removed.
    ASSERT_EQ(::chdir(before.c_str()), 0);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->is_absolute());
    EXPECT_TRUE(fs::equivalent(*found, scratch.path() / "here-tool"));
}

TEST(BackgroundProcess, RunsInItsFolderWithArgumentsWholeOutputDiscardedAndItsOwnGroup) {
    const ScratchFolder scratch;
    auto child = start_reporting_shell(scratch.path() / "report", scratch.path());
    ASSERT_TRUE(child) << child.error().text();
    const int pid = static_cast<int>(child->id());

    ASSERT_TRUE(wait_until([&] { return fs::exists(scratch.path() / "report"); }));
    // The lines are the working folder, $0 and $1, in the order the script prints them.
    EXPECT_EQ(read_lines(scratch.path() / "report"), (std::vector<std::string>{scratch.path().string(), "zero", "one two"}));
    EXPECT_TRUE(is_running(pid)) << "nothing waits for it";
    // Its group id equals its pid, so it leads a group of its own.
    EXPECT_EQ(::getpgid(pid), pid);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    EXPECT_EQ(fs::read_symlink(fds + "1"), "/dev/null");
    EXPECT_EQ(fs::read_symlink(fds + "2"), "/dev/null");
    // Without a standard input of its own the test cannot compare, and the check is skipped.
    std::error_code no_stdin;
    const auto ours = fs::read_symlink("/proc/self/fd/0", no_stdin);
    if (!no_stdin) {
        EXPECT_EQ(fs::read_symlink(fds + "0"), ours) << "standard input is inherited";
    }

    // end_process_tree takes the child, so the holder cannot be used afterwards.
    end_process_tree(*std::move(child));
    EXPECT_FALSE(is_running(pid));
}

TEST(BackgroundProcess, ReleasingTheHolderLeavesTheProcessRunning) {
    const ScratchFolder scratch;
    int pid = 0;
    {
        auto child = start_reporting_shell(scratch.path() / "report", scratch.path());
        ASSERT_TRUE(child) << child.error().text();
        pid = static_cast<int>(child->id());
    }
    ASSERT_TRUE(wait_until([&] { return fs::exists(scratch.path() / "report"); }));
    EXPECT_TRUE(is_running(pid));
    ::killpg(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(BackgroundProcess, EndingTheTreeReachesWhatTheProcessStarted) {
    const ScratchFolder scratch;
    const fs::path grandchild_file = scratch.path() / "grandchild";
    // The extra part starts a background sleep and writes its pid the same whole-file way.
    auto child = start_reporting_shell(scratch.path() / "report", scratch.path(),
                                       "sleep 60 & echo $! > '" + grandchild_file.string() + ".tmp' && mv '" +
                                           grandchild_file.string() + ".tmp' '" + grandchild_file.string() + "'; ");
    ASSERT_TRUE(child) << child.error().text();
    const int pid = static_cast<int>(child->id());
    ASSERT_TRUE(wait_until([&] { return fs::exists(grandchild_file); }));
    const int grandchild = std::stoi(read_lines(grandchild_file).at(0));
    ASSERT_TRUE(is_running(grandchild));

    end_process_tree(*std::move(child));

    // The direct child must already be gone when the call returns.
    EXPECT_FALSE(is_running(pid)) << "ended and reaped before the call returned";
    // The grandchild is not reaped by this process, so the test waits for it to end instead of
    // checking at once.
    EXPECT_TRUE(wait_until([&] { return !is_running(grandchild); }));
}

TEST(BackgroundProcess, EndingAProcessThatIsAlreadyGoneIsHarmless) {
    const ScratchFolder scratch;
    // true exits at once; the waitpid below reaps it, so end_process_tree meets a pid that is
    // already gone.
    auto child = start_background_process("true", {}, scratch.path());
    ASSERT_TRUE(child) << child.error().text();
    ::waitpid(static_cast<pid_t>(child->id()), nullptr, 0);  // ended and reaped behind its back
    end_process_tree(*std::move(child));
}

TEST(BackgroundProcess, StartErrorsCarryTheSystemMessageOrProgramNotFound) {
    const ScratchFolder scratch;
    make_executable(scratch.path() / "bin" / "garbage", "no program at all");

    // PATH holds only the scratch bin folder, so node cannot be found anywhere.
    const ScopedEnvVar path("PATH", (scratch.path() / "bin").string());
    const auto not_found = start_background_process("node", {}, scratch.path());
    ASSERT_FALSE(not_found);
    EXPECT_EQ(not_found.error().os_code, std::nullopt);
    // A program that is not found carries no OS code, only this text.
    EXPECT_EQ(not_found.error().text(), "program not found");

    // An executable file with no #! line and no binary format fails with ENOEXEC.
    const auto bad_format = start_background_process("garbage", {}, scratch.path());
    ASSERT_FALSE(bad_format);
    EXPECT_EQ(bad_format.error().os_code, ENOEXEC);
    EXPECT_EQ(bad_format.error().text(), "Exec format error (os error 8)");

    // The program exists but the working folder does not, and the system's ENOENT message comes
    // back.
    const auto no_folder = start_background_process("garbage", {}, scratch.path() / "missing");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace calvex::platform
#endif
