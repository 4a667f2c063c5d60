// Detection of an installation from Uninstall entries seeded with reg.exe in HKLM and
// HKCU, read back through the real registry calls.
#include "setup_installer/detection.hpp"

#include <gtest/gtest.h>

#include "platform/win32/windows.hpp"
#include "platform_win32/support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;
using platform::win32::testing::reg_add;
using platform::win32::testing::write_file;

// The key that detect_install reads under both HKLM and HKCU; clean() deletes it in both hives
// before and after each test.
constexpr std::wstring_view uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calvex Desktop";
// The same key in the root-key form that reg.exe takes, used to seed the values.
const std::string hklm = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calvex Desktop";
const std::string hkcu = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calvex Desktop";

// The same folder twice: as UTF-8 text, the way detect_install reports it, and as a UTF-16 path,
// the way the files are made.
const std::string apples_text = "C:\\Programme\\\xC3\x84pfel";
const fs::path apples = L"C:\\Programme\\\u00C4pfel";
const std::string other_text = "C:\\Users\\Public\\Calvex Test";
const fs::path other = L"C:\\Users\\Public\\Calvex Test";

// A file with the program's name is enough for detection in these tests; its content is never run.
void install_program(const fs::path& folder) {
    fs::create_directories(folder);
    write_file(folder / "Calvex Desktop.exe", "MZ");
}

class Detection : public ::testing::Test {
protected:
    // Cleaning in both the constructor and the destructor keeps leftovers of an earlier, aborted
    // run from affecting a test.
    Detection() { clean(); }
    ~Detection() override { clean(); }
    static void clean() {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, std::wstring(uninstall_key).c_str());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, std::wstring(uninstall_key).c_str());
        std::error_code ignored;
        fs::remove_all(apples.parent_path(), ignored);
        fs::remove_all(other, ignored);
    }
};

TEST_F(Detection, AMachineWideEntryWithANonAsciiFolder) {
    install_program(apples);
    write_file(apples / "Calvex Desktop Setup.exe", "MZ");
    // The stored text has a leading blank and trailing separators, yet the folder is reported
    // without them, so detection trims both before it checks the folder.
    ASSERT_TRUE(reg_add(hklm, "InstallLocation", "REG_SZ", " " + apples_text + "\\\\/"));
    ASSERT_TRUE(reg_add(hklm, "DisplayVersion", "REG_SZ", "1.0.0"));

    const InstallState state = detect_install();
    EXPECT_TRUE(state.installed);
    EXPECT_EQ(state.install_dir, apples_text);
    EXPECT_EQ(state.version, "1.0.0");
    EXPECT_EQ(state.exe_path, apples_text + "\\Calvex Desktop.exe");
    // setup_path is set only because the setup file was written into the folder; in the next test
    // it is absent and comes back as nullopt.
    EXPECT_EQ(state.setup_path, apples_text + "\\Calvex Desktop Setup.exe");
    EXPECT_TRUE(state.machine_wide);
}

TEST_F(Detection, ExpandableStringsAreTakenAsStored) {
    install_program(apples);
    ASSERT_TRUE(reg_add(hkcu, "InstallLocation", "REG_EXPAND_SZ", apples_text));
    // The version keeps %ProgramFiles% unexpanded, so REG_EXPAND_SZ values are read as plain text.
    ASSERT_TRUE(reg_add(hkcu, "DisplayVersion", "REG_EXPAND_SZ", "%ProgramFiles%"));

    const InstallState state = detect_install();
    EXPECT_TRUE(state.installed);
    EXPECT_EQ(state.install_dir, apples_text);
    EXPECT_EQ(state.version, "%ProgramFiles%");
    EXPECT_EQ(state.setup_path, std::nullopt);
    // The same folder found under HKCU is not machine-wide, so here the hive decides and not the
    // path.
    EXPECT_FALSE(state.machine_wide);
}

TEST_F(Detection, AMultiStringVersionIsJoinedWithLineFeeds) {
    install_program(apples);
    ASSERT_TRUE(reg_add(hkcu, "InstallLocation", "REG_SZ", apples_text));
    // reg.exe takes \0 as the separator between REG_MULTI_SZ items, and detection joins the items
    // with a line feed.
    ASSERT_TRUE(reg_add(hkcu, "DisplayVersion", "REG_MULTI_SZ", "1.2.0\\0beta"));
    EXPECT_EQ(detect_install().version, "1.2.0\nbeta");
}

TEST_F(Detection, AVersionOfAnotherTypeCountsAsNoneAndVersionTxtIsRead) {
    install_program(apples);
    write_file(apples / "version.txt", "1.1.0\r\n");
    ASSERT_TRUE(reg_add(hklm, "InstallLocation", "REG_SZ", apples_text));
    // A DWORD version is ignored, and version.txt in the folder is used instead, with its CRLF
    // removed.
    ASSERT_TRUE(reg_add(hklm, "DisplayVersion", "REG_DWORD", "2"));
    const InstallState state = detect_install();
    EXPECT_TRUE(state.installed);
    EXPECT_EQ(state.version, "1.1.0");
}

TEST_F(Detection, AnInstallLocationOfAnotherTypeIsNoEntry) {
    install_program(apples);
    // InstallLocation must be a string type; binary data does not count even though the folder
    // holds the program.
    ASSERT_TRUE(reg_add(hklm, "InstallLocation", "REG_BINARY", "43003A00"));
    EXPECT_FALSE(detect_install().installed);
}

TEST_F(Detection, AMachineWideEntryWithoutTheProgramGivesWayToThePerUserOne) {
    // HKLM is looked at first, but its folder lacks the program, so detection goes on to the HKCU
    // entry.
    fs::create_directories(apples);  // no program in it
    install_program(other);
    ASSERT_TRUE(reg_add(hklm, "InstallLocation", "REG_SZ", apples_text));
    ASSERT_TRUE(reg_add(hkcu, "InstallLocation", "REG_SZ", other_text));
    ASSERT_TRUE(reg_add(hkcu, "DisplayVersion", "REG_SZ", ""));

    const InstallState state = detect_install();
    EXPECT_TRUE(state.installed);
    EXPECT_EQ(state.install_dir, other_text);
    EXPECT_EQ(state.version, "");  // empty, as stored
    EXPECT_FALSE(state.machine_wide);
}

TEST_F(Detection, ValidEntriesInBothHivesGiveTheMachineWideOne) {
    install_program(apples);
    install_program(other);
    ASSERT_TRUE(reg_add(hklm, "InstallLocation", "REG_SZ", apples_text));
    ASSERT_TRUE(reg_add(hkcu, "InstallLocation", "REG_SZ", other_text));
    const InstallState state = detect_install();
    // When both entries are valid, the HKLM one is taken.
    EXPECT_EQ(state.install_dir, apples_text);
    EXPECT_TRUE(state.machine_wide);
}

TEST_F(Detection, NothingInstalled) {
    const InstallState state = detect_install();
    EXPECT_FALSE(state.installed);
    // With no entry found, install_dir stays empty rather than holding a default.
    EXPECT_EQ(state.install_dir, std::nullopt);
}

TEST(DefaultInstallDir, IsUnderTheProgramFilesOfThisSystem) {
    // Passes only on systems whose Program Files folder is C:\Program Files.
    EXPECT_EQ(default_install_dir(), "C:\\Program Files\\Calvex");
}

}  // namespace
}  // namespace calvex::setup_installer
