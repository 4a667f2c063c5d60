// Temporary folder, Program Files, process id and command line.
#include "platform/system.hpp"

#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "platform_win32/support.hpp"

namespace calvex::platform::win32::testing {
namespace {

TEST(TempDir, IsTheSystemsTemporaryFolder) {
    wchar_t buffer[MAX_PATH + 1];
    // GetTempPathW returns the length without the terminating NUL, so the expected string takes
    // exactly that many characters, trailing backslash included.
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    EXPECT_EQ(temp_dir().native(), std::wstring(buffer, length));
    EXPECT_TRUE(is_folder(temp_dir()));
}

TEST(ProgramFiles, IsTheRawValueOfTheVariable) {
    {
        wchar_t expected[MAX_PATH];
        ASSERT_GT(::GetEnvironmentVariableW(L"ProgramFiles", expected, MAX_PATH), 0u);  // set by the system
        EXPECT_EQ(program_files_env(), fs::path(expected));
    }
    {
        // The trailing backslash must come back unchanged, since the function returns the variable
        // as it stands.
        const ScopedEnv env(L"ProgramFiles", L"D:\\Programme\\");
        EXPECT_EQ(program_files_env(), fs::path(L"D:\\Programme\\"));
    }
    // This guard removes the variable for the rest of the test, and the function must then give
    // none instead of a fallback.
    const ScopedEnv env(L"ProgramFiles", std::nullopt);
    EXPECT_EQ(program_files_env(), std::nullopt);
}

TEST(ProcessFacts, IdAndCommandLine) {
    EXPECT_EQ(process_id(), ::GetCurrentProcessId());
    const std::vector<std::string> arguments = command_line_arguments();
    ASSERT_GE(arguments.size(), 2u);  // CTest passes a filter
    EXPECT_NE(arguments[0].find("test_platform_win32"), std::string::npos);
    // rfind with start position 0 tests whether the argument begins with "--gtest".
    EXPECT_EQ(arguments[1].rfind("--gtest", 0), 0u);
}

}  // namespace
}  // namespace calvex::platform::win32::testing
