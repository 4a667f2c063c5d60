// Captured runs and detached starts through the real Win32 calls.
#include "platform/process_run.hpp"

#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "platform/win32/launch.hpp"
#include "platform_win32/support.hpp"

namespace calvex::platform::win32::testing {
namespace {

// Runs the test's child program by its UTF-8 path, so each test passes only the arguments that
// tell the child what to do.
std::expected<ProcessOutput, Error> run_child(std::vector<std::string> arguments) {
    return run_captured(path_to_utf8(child_program()), arguments);
}

TEST(RunCaptured, CapturesStandardOutputAndErrorSeparatelyWithTheExitCode) {
    struct Case {
        std::string out, err, code;
        std::uint32_t expected_code;
    };
    // Each case gives the text the child writes to each stream, the exit code it is told as text,
    // and the code expected back; CRLF and lone LF both come back unchanged, so no newline
    // translation happens.
    const Case cases[] = {
        {"", "", "0", 0},
        {"1.3.0\r\n", "", "0", 0},
        {"", "Fehler: \xC3\x84pfel\n", "1", 1},
        {"line one\nline two", "warning\r\n", "7", 7},
        {"x", "y", "70000", 70000},  // Windows exit codes are 32 bits wide
    };
    for (const Case& c : cases) {
        const auto output = run_child({"streams", c.out, c.err, c.code});
        ASSERT_TRUE(output.has_value()) << output.error().text();
        EXPECT_EQ(output->std_out, c.out);
        EXPECT_EQ(output->std_err, c.err);
        EXPECT_EQ(output->exit_code, c.expected_code);
    }
}

TEST(RunCaptured, TheChildGetsAConsoleWithoutAWindow) {
    // CREATE_NO_WINDOW: a console program gets a console of its own that is never shown.
    // Without the flag it would share ours (we have none here) or get a visible one.
    const auto output = run_child({"console"});
    ASSERT_TRUE(output.has_value()) << output.error().text();
    EXPECT_EQ(output->std_out, "console, no window");
}

TEST(RunCaptured, ReadsBothStreamsAtOnceSoThatAFullPipeDoesNotBlock) {
    // Each stream gets 1 << 20 bytes, enough to fill a pipe, so a reader that drained one stream
    // before the other would leave the child blocked writing to the full pipe and the run would
    // never end.
    const auto output = run_child({"flood", std::to_string(1 << 20)});
    ASSERT_TRUE(output.has_value()) << output.error().text();
    EXPECT_EQ(output->exit_code, 0u);
    EXPECT_EQ(output->std_out.size(), 1u << 20);
    EXPECT_EQ(output->std_err.size(), 1u << 20);
}

TEST(RunCaptured, TheChildFindsItsStandardInputAtItsEnd) {
    const auto output = run_child({"read-stdin"});
    ASSERT_TRUE(output.has_value()) << output.error().text();
    // The child's answer "0" shows it read nothing and was not kept waiting for input that never
    // comes.
    EXPECT_EQ(output->std_out, "0");
}

TEST(RunCaptured, AMissingProgramGivesTheSystemErrorText) {
    TempFolder folder;
    // PATH holds only an empty folder, so a bare name cannot be found anywhere on it.
    const ScopedEnv path(L"PATH", folder.path().wstring());
    const Error file_not_found = Error::from_os_code(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(file_not_found.message.empty());

    const auto by_name = run_captured("powershell", {});
    ASSERT_FALSE(by_name.has_value());
    EXPECT_EQ(by_name.error().os_code, ERROR_FILE_NOT_FOUND);
    // text() appends the OS code in parentheses to the system message, code 2 being
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(by_name.error().text(), file_not_found.message + " (os error 2)");

    const auto by_path = run_captured(path_to_utf8(folder.path() / "missing.exe"), {});
    ASSERT_FALSE(by_path.has_value());
    EXPECT_EQ(by_path.error().os_code, ERROR_FILE_NOT_FOUND);
    // A full path that does not exist gives the same code and message as a search that found
    // nothing.
    EXPECT_EQ(by_path.error().message, file_not_found.message);
}

TEST(RunCaptured, FindsAProgramOnThePathByItsNameWithoutExtension) {
    TempFolder folder;
    copy_child_program(folder.path(), L"calvex-helper.exe");
    const ScopedEnv path(L"PATH", folder.path().wstring());
    // The name has no extension, yet the copy named with .exe is found on PATH.
    const auto output = run_captured("calvex-helper", std::vector<std::string>{"streams", "found", "", "0"});
    ASSERT_TRUE(output.has_value()) << output.error().text();
    EXPECT_EQ(output->std_out, "found");
}

// Arguments the quoting must carry through unchanged: blanks, quotes, backslashes in
// every position that the parsing rules treat specially, and non-ASCII text.
const std::vector<std::string> awkward_arguments{
    "plain",
    "with blank",
    "",
    "  ",
    "tab\there",
    "new\nline",
    "quote\"inside",
    "\"",
    "\"quoted\"",
    "back\\slash",
    "C:\\Program Files\\",
    "trailing\\\\",
    "\\\\server\\share\\",
    "a\\\"b",
    "a\\\\\"b c",
    "\\",
    "it's",
    "$env:TEMP; & {x}",
    "\xC3\x84pfel \xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80",
};

TEST(RunCaptured, EveryArgumentArrivesWholeAsTheCRuntimeSplitsIt) {
    std::vector<std::string> arguments{"echo-args"};
    arguments.insert(arguments.end(), awkward_arguments.begin(), awkward_arguments.end());
    const auto output = run_child(arguments);
    ASSERT_TRUE(output.has_value()) << output.error().text();
    // The child sends each argument back separated by NUL bytes, which none of the arguments
    // holds, so blanks, tabs and line breaks inside them cannot be mistaken for separators.
    EXPECT_EQ(split_nul(output->std_out), awkward_arguments);
}

TEST(RunCaptured, EveryArgumentArrivesWholeAsThePlatformSplitsIt) {
    std::vector<std::string> arguments{"echo-cli"};
    arguments.insert(arguments.end(), awkward_arguments.begin(), awkward_arguments.end());
    const auto output = run_child(arguments);
    ASSERT_TRUE(output.has_value()) << output.error().text();
    // A child may split its command line either way, so both splitters must give back exactly what
    // quote_argument built.
    EXPECT_EQ(split_nul(output->std_out), awkward_arguments);
}

TEST(QuoteArgument, QuotesOnlyWhatNeedsItAndDoublesBackslashesBeforeQuotes) {
    // Backslashes stay single unless they come before a quote or the closing quote, where they are
    // doubled; for a\"b the one backslash becomes two, plus one that escapes the quote, giving
    // three inside the added outer quotes, while in a\\b c the backslashes are left as two.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"plain", L"plain"},
        {L"C:\\dir\\file", L"C:\\dir\\file"},
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"a b\\", L"\"a b\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"a\\\\b c", L"\"a\\\\b c\""},
    };
    for (const auto& [argument, quoted] : cases) EXPECT_EQ(quote_argument(argument), quoted);
}

TEST(StartDetached, ReturnsAtOnceAndTheProgramRunsOnWithoutArguments) {
    TempFolder folder;
    const fs::path go = folder.path() / "go";
    const fs::path mark = folder.path() / "mark";
    // start_detached passes no arguments, so the child's mode and its two files have to reach it
    // through the environment it inherits.
    const ScopedEnv mode(L"CALVEX_CHILD_MODE", L"detached");
    const ScopedEnv go_env(L"CALVEX_CHILD_GO", go.wstring());
    const ScopedEnv mark_env(L"CALVEX_CHILD_MARK", mark.wstring());

    // The child waits for "go", which is written only after start_detached has returned:
    // a start that waited for its program would never come back.
    const auto started = start_detached(copy_child_program(folder.path(), L"Calvex Desktop Setup.exe"));
    ASSERT_TRUE(started.has_value()) << started.error().text();
    // Nothing is marked yet, because the child is still waiting for the "go" file.
    EXPECT_FALSE(fs::exists(mark));
    write_file(go, "");
    ASSERT_TRUE(wait_for_file(mark));
    EXPECT_EQ(read_file(mark), "0");  // no arguments
}

TEST(StartDetached, ReportsWhyTheStartFailed) {
    TempFolder folder;
    const auto missing = start_detached(folder.path() / "missing.exe");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().os_code, ERROR_FILE_NOT_FOUND);

    // A file with an .exe name but no program inside fails at the start; only the presence of some
    // OS code and message is checked, not which ones.
    const fs::path not_a_program = folder.path() / "text.exe";
    write_file(not_a_program, "not a program");
    const auto refused = start_detached(not_a_program);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().os_code.has_value());
    EXPECT_FALSE(refused.error().message.empty());
}

}  // namespace
}  // namespace calvex::platform::win32::testing
