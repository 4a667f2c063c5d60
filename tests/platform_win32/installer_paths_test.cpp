// The installer's path rules with the paths and environment of a Windows system.
#include <gtest/gtest.h>

#include "platform_win32/support.hpp"
#include "setup_installer/install.hpp"
#include "setup_installer/path_rules.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;
using platform::win32::testing::ScopedEnv;

// Wraps a fixed path in the callback form that setup_exe_value takes, so each case tests only the
// name and text rules and not how the running program's own path is found.
std::optional<std::string> setup_exe_for(fs::path exe) {
    return setup_exe_value([&]() -> std::expected<fs::path, platform::Error> { return exe; });
}

TEST(SetupExeValue, TakesExactNamesOnlyAndGivesTheirUtf8Text) {
    EXPECT_EQ(setup_exe_for(L"C:\\Programme\\\u00C4pfel\\Calvex Desktop Setup.exe"),
              "C:\\Programme\\\xC3\x84pfel\\Calvex Desktop Setup.exe");
    // An upper-case, hyphenated name is still taken, while the installed program's own name below
    // gives nothing, so the check is on the file name and not on the folder.
    EXPECT_EQ(setup_exe_for(L"D:\\Downloads\\CALVEX-DESKTOP.EXE"), "D:\\Downloads\\CALVEX-DESKTOP.EXE");
    EXPECT_EQ(setup_exe_for(L"C:\\Apps\\Calvex\\Calvex Desktop.exe"), std::nullopt);
    // An unpaired surrogate is a valid Windows file name but no exact text.
    EXPECT_EQ(setup_exe_for(std::wstring(L"C:\\Temp\\setup\xD800.exe")), std::nullopt);
}

TEST(MachineWide, UsesTheProgramFilesOfTheEnvironment) {
    {
        const ScopedEnv env(L"ProgramFiles", L"D:\\Programme\\");
        EXPECT_EQ(program_files_base(), "D:\\Programme\\");
        EXPECT_TRUE(is_machine_wide("d:/Programme/Calvex"));
        // Differing only in the case of the folder name is enough to fail the match against
        // ProgramFiles, although a different drive-letter case and forward slashes still matched
        // above.
        EXPECT_FALSE(is_machine_wide("D:\\programme\\Calvex"));
        EXPECT_TRUE(is_machine_wide("E:\\Old\\Program Files\\Calvex"));  // the text test
    }
    // With ProgramFiles unset, the base falls back to C:\Program Files.
    const ScopedEnv env(L"ProgramFiles", std::nullopt);
    EXPECT_EQ(program_files_base(), "C:\\Program Files");
    EXPECT_TRUE(is_machine_wide("C:/Program Files/Calvex"));
    EXPECT_FALSE(is_machine_wide("c:/program files/calvex"));
    // A relative path fails even though it holds the words, and the lower-case absolute path above
    // fails too, so the text test is case-sensitive and needs more than the words.
    EXPECT_FALSE(is_machine_wide("Program Files\\Calvex"));
}

}  // namespace
}  // namespace calvex::setup_installer
