// Background processes, the program search and ending a process tree with taskkill.
#include "platform/process.hpp"

#include <gtest/gtest.h>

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
    copy_child_program(programs_.bin(), L"taskkill.exe");
    const ScopedEnv slow(L"CALVEX_CHILD_DELAY_MS", L"300");  // finished only if waited for
    Child child = start_waiting_child();
    const std::string pid = std::to_string(child.id());
    end_process_tree(std::move(child));
    EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{"/PID", pid, "/T", "/F"}));
}

TEST_F(EndProcessTree, IgnoresAFailingTaskkill) {
    copy_child_program(programs_.bin(), L"taskkill.exe");
    const ScopedEnv failing(L"CALVEX_CHILD_EXIT", L"128");
    end_process_tree(start_waiting_child());
    EXPECT_EQ(recorded_arguments().size(), 4u);
}

TEST_F(EndProcessTree, IgnoresAMissingTaskkill) {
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

}  // namespace
}  // namespace calvex::platform::win32::testing
