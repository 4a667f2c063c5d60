// Background processes, the program search and ending a process tree with taskkill.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <future>

#include "platform/win32/job.hpp"
#include "platform/win32/launch.hpp"
#include "platform/win32/taskkill.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform_win32/support.hpp"

namespace calvex::platform::win32::testing {
namespace {

// A folder on PATH (and nothing else) holding a copy of the child program.
class ProgramFolder {
public:
    ProgramFolder() : path_env_(L"PATH", bin_.path().wstring()) {
        copy_child_program(bin_.path(), L"calvex-helper.exe");
    }
    const fs::path& bin() const { return bin_.path(); }
    fs::path file(const std::wstring& name) const { return bin_.path() / name; }

private:
    TempFolder bin_;
    ScopedEnv path_env_;
};

TEST(FindProgram, SearchesThePathAndImpliesExe) {
    ProgramFolder programs;
    EXPECT_EQ(find_program("calvex-helper"), programs.file(L"calvex-helper.exe"));
    EXPECT_EQ(find_program("calvex-helper.exe"), programs.file(L"calvex-helper.exe"));
    EXPECT_EQ(find_program("calvex-missing"), std::nullopt);
    EXPECT_EQ(find_program(""), std::nullopt);
}

TEST(FindProgram, TakesANameWithAFolderAsThePathItself) {
    EXPECT_EQ(find_program("C:\\Tools\\node.exe"), fs::path(L"C:\\Tools\\node.exe"));
    EXPECT_EQ(find_program("sub/node"), fs::path(L"sub/node"));
}

TEST(FindProgram, AcceptsQuotedEntriesAndSkipsRelativeOnes) {
    TempFolder bin;
    copy_child_program(bin.path(), L"calvex-helper.exe");
    {
        const ScopedEnv path(L"PATH", L"C:\\nowhere;;\"" + bin.path().wstring() + L"\"");
        EXPECT_EQ(find_program("calvex-helper"), bin.path() / L"calvex-helper.exe");
    }
    // "." would make the answer depend on the current folder, which must not count.
    const ScopedCurrentDir cwd(bin.path());
    const ScopedEnv path(L"PATH", L".");
    EXPECT_EQ(find_program("calvex-helper"), std::nullopt);
}

TEST(StartBackgroundProcess, RunsTheProgramFromThePathInTheGivenFolder) {
    ProgramFolder programs;
    TempFolder work_root;
    const fs::path work = work_root.path() / L"Arbeits Ordner \u00C4";
    fs::create_directories(work);
    const fs::path marker = work_root.path() / "cwd.txt";

    const std::vector<std::string> args{"write-cwd", path_to_utf8(marker)};
    auto child = start_background_process("calvex-helper", args, work);
    ASSERT_TRUE(child.has_value()) << child.error().text();
    EXPECT_GT(child->id(), 0u);
    EXPECT_NE(child->native().process_handle, 0u);
    ASSERT_TRUE(wait_for_file(marker));
    EXPECT_EQ(read_file(marker), path_to_utf8(work));
}

TEST(StartBackgroundProcess, TheProgramGetsAConsoleWithoutAWindow) {
    ProgramFolder programs;
    TempFolder work;
    const fs::path state = work.path() / "console.txt";
    const std::vector<std::string> args{"console", path_to_utf8(state)};
    auto child = start_background_process("calvex-helper", args, work.path());
    ASSERT_TRUE(child.has_value()) << child.error().text();
    ASSERT_TRUE(wait_for_file(state));
    EXPECT_EQ(read_file(state), "console, no window");
}

TEST(StartBackgroundProcess, AProgramNotOnThePathIsNotFound) {
    ProgramFolder programs;
    TempFolder work;
    auto child = start_background_process("node", {}, work.path());
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().text(), "program not found");
    EXPECT_FALSE(child.error().os_code.has_value());
}

// A stand-in taskkill.exe on PATH records its arguments; the process to end waits for a
// file and is released by the test afterwards.
class EndProcessTree : public ::testing::Test {
protected:
    EndProcessTree() : record_env_(L"CALVEX_CHILD_RECORD", record_.wstring()) {}
    // A child still waiting (the stand-ins end nothing) is released and waited for before
    // its folder goes away.
    ~EndProcessTree() override {
        write_file(release_, "");
        if (waiting_) ::WaitForSingleObject(waiting_.get(), 30000);
    }

    Child start_waiting_child() {
        const std::vector<std::string> args{"wait-for", path_to_utf8(release_)};
        auto child = start_background_process("calvex-helper", args, work_.path());
        EXPECT_TRUE(child.has_value()) << child.error().text();
        waiting_.reset(::OpenProcess(SYNCHRONIZE, FALSE, child->id()));
        return *std::move(child);
    }
    std::vector<std::string> recorded_arguments() const {
        std::vector<std::string> items = split_nul(read_file(record_));
        if (!items.empty()) items.erase(items.begin());  // the working folder
        return items;
    }

    ProgramFolder programs_;
    TempFolder work_;
    fs::path record_ = work_.path() / "taskkill-record";
    fs::path release_ = work_.path() / "release";
    ScopedEnv record_env_;
    UniqueHandle waiting_;
};

TEST_F(EndProcessTree, RunsTaskkillWithPidTreeAndForceAndWaitsForIt) {
    const fs::path taskkill = copy_child_program(work_.path(), L"taskkill.exe");
    const ScopedEnv slow(L"CALVEX_CHILD_DELAY_MS", L"300");  // finished only if waited for
    Child child = start_waiting_child();
    // Starting a program under Wine can take longer than the program's own limit: the wait
    // is what is tested here, so it gets room.
    run_taskkill(taskkill, child.id(), std::chrono::seconds(30));
    EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{"/PID", std::to_string(child.id()), "/T", "/F"}));
}

// The program's exit waits for taskkill at most its bound: a taskkill that hangs is left
// running, and the exit goes on.
TEST_F(EndProcessTree, WaitsForATaskkillThatHangsNoLongerThanTheExitsBound) {
    const fs::path taskkill = copy_child_program(work_.path(), L"taskkill.exe");
    const fs::path go = work_.path() / "taskkill-go";
    const ScopedEnv hanging(L"CALVEX_CHILD_HOLD", go.wstring());
    Child child = start_waiting_child();

    // Bounded only so that a broken wait fails the test instead of hanging it.
    auto ended = std::async(std::launch::async, [&] { run_taskkill(taskkill, child.id(), process_tree_end_limit); });
    const bool came_back = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    write_file(go, "");

    EXPECT_TRUE(came_back) << "the exit waited for a taskkill that hangs";
    EXPECT_TRUE(wait_for_file(record_)) << "taskkill never ran: the case was not made";
}

TEST_F(EndProcessTree, IgnoresAFailingTaskkill) {
    const fs::path taskkill = copy_child_program(work_.path(), L"taskkill.exe");
    const ScopedEnv failing(L"CALVEX_CHILD_EXIT", L"128");
    Child child = start_waiting_child();
    run_taskkill(taskkill, child.id(), std::chrono::seconds(30));
    EXPECT_EQ(recorded_arguments().size(), 4u);
}

TEST_F(EndProcessTree, IgnoresAMissingTaskkill) {
    Child child = start_waiting_child();
    run_taskkill(work_.path() / L"no-taskkill.exe", child.id(), process_tree_end_limit);
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(EndProcessTree, TakesTaskkillFromTheSystemFolderOnly) {
    // A taskkill.exe planted on PATH or in the current folder is never run.
    copy_child_program(programs_.bin(), L"taskkill.exe");
    copy_child_program(work_.path(), L"taskkill.exe");
    const ScopedCurrentDir cwd(work_.path());
    wchar_t system_folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system_folder, MAX_PATH);
    EXPECT_EQ(system_program(L"taskkill.exe"), fs::path(std::wstring(system_folder, length)) / L"taskkill.exe");

    end_process_tree(start_waiting_child());
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(EndProcessTree, IgnoresWhatTheSystemTaskkillReports) {
    // Wine's own taskkill does not know /T and fails; Windows' ends the tree. Either way
    // the call comes back.
    Child child = start_waiting_child();
    wchar_t system_folder[MAX_PATH];
    ::GetSystemDirectoryW(system_folder, MAX_PATH);
    const ScopedEnv system_path(L"PATH", system_folder);
    end_process_tree(std::move(child));
    SUCCEED();
}

// A child that starts a grandchild; both wait for a file that never comes.
struct Tree {
    Launched child;
    UniqueHandle grandchild;
};

Tree start_tree_in(const KillOnCloseJob& job, const TempFolder& work) {
    const fs::path pid_file = work.path() / "grandchild.pid";
    const std::vector<std::string> args{"with-grandchild", path_to_utf8(pid_file), path_to_utf8(work.path() / "never")};
    LaunchRequest request;
    request.program = child_program();
    request.arguments = args;
    request.creation_flags = create_no_window | CREATE_SUSPENDED;
    auto launched = launch(request);
    if (!launched) throw std::runtime_error(launched.error().text());
    if (auto assigned = job.assign(launched->process.get()); !assigned) throw std::runtime_error(assigned.error().text());
    ::ResumeThread(launched->thread.get());
    if (!wait_for_file(pid_file)) throw std::runtime_error("no grandchild");
    UniqueHandle grandchild(::OpenProcess(SYNCHRONIZE, FALSE, std::stoul(read_file(pid_file))));
    return Tree{*std::move(launched), std::move(grandchild)};
}

TEST(KillOnCloseJob, ClosingItsHandleEndsTheChildAndItsGrandchild) {
    TempFolder work;
    auto job = KillOnCloseJob::create();
    ASSERT_TRUE(job) << job.error().text();
    auto made = std::make_optional(*std::move(job));
    const Tree tree = start_tree_in(*made, work);
    ASSERT_TRUE(tree.grandchild);
    EXPECT_EQ(::WaitForSingleObject(tree.child.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    made.reset();  // as when this process ends, however it ends

    EXPECT_EQ(::WaitForSingleObject(tree.child.process.get(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(::WaitForSingleObject(tree.grandchild.get(), 20000), WAIT_OBJECT_0);
}

TEST(StartBackgroundProcess, PutsTheProcessIntoTheJobThatEndsWithUs) {
    ProgramFolder programs;
    TempFolder work;
    const std::vector<std::string> args{"wait-for", path_to_utf8(work.path() / "release")};
    auto child = start_background_process("calvex-helper", args, work.path());
    ASSERT_TRUE(child.has_value()) << child.error().text();
    ASSERT_NE(background_job(), nullptr);
    BOOL in_job = FALSE;
    ASSERT_TRUE(::IsProcessInJob(reinterpret_cast<HANDLE>(child->native().process_handle), background_job()->get(),
                                 &in_job));
    EXPECT_TRUE(in_job);
    write_file(work.path() / "release", "");
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(child->native().process_handle), 20000);
}

TEST(ExitWatch, ToldNothingWhileTheProcessRunsAndItsExitCodeAfterIt) {
    ProgramFolder programs;
    TempFolder work;
    const std::vector<std::string> waiting{"wait-for", path_to_utf8(work.path() / "release")};
    auto running = start_background_process("calvex-helper", waiting, work.path());
    ASSERT_TRUE(running.has_value()) << running.error().text();
    const ExitWatch watch_running(*running);
    EXPECT_EQ(watch_running.exit_code(), std::nullopt);
    write_file(work.path() / "release", "");

    const std::vector<std::string> exiting{"exit-with", "3"};
    auto ended = start_background_process("calvex-helper", exiting, work.path());
    ASSERT_TRUE(ended.has_value()) << ended.error().text();
    const ExitWatch watch_ended(*ended);
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(ended->native().process_handle), 20000);
    EXPECT_EQ(watch_ended.exit_code(), 3u);
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(running->native().process_handle), 20000);
}

}  // namespace
}  // namespace calvex::platform::win32::testing
