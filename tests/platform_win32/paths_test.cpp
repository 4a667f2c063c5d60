// Executable path, working folder, the \\?\ canonical form, file tests and path text.
#include "platform/paths.hpp"

#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "platform_win32/support.hpp"

namespace calvex::platform::win32::testing {
namespace {

// Returns the absolute form that GetFullPathNameW makes of a path, used as the expected text so
// that no test depends on where its temporary folder lies.
std::wstring full_path(const fs::path& path) {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
    // On success the returned length leaves out the terminating null, so it is exactly the text
    // length.
    return std::wstring(buffer, length);
}

TEST(CurrentExe, IsTheAbsolutePathOfThisTestProgram) {
    const auto exe = current_exe();
    ASSERT_TRUE(exe.has_value()) << exe.error().text();
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(exe->filename(), L"test_platform_win32.exe");
    EXPECT_TRUE(is_file(*exe));
}

TEST(CurrentDir, FollowsTheWorkingFolder) {
    TempFolder folder;
    // A name with blanks and a non-ASCII letter checks that the working folder comes back as
    // UTF-16 without loss.
    const fs::path inner = folder.path() / L"\u00C4pfel und Birnen";
    fs::create_directories(inner);
    const ScopedCurrentDir cwd(inner);
    const auto dir = current_dir();
    ASSERT_TRUE(dir.has_value()) << dir.error().text();
    EXPECT_EQ(dir->native(), full_path(inner));
}

TEST(CanonicalPath, IsTheExtendedLengthFormWithDotsAndSlashesResolved) {
    TempFolder folder;
    const fs::path apples = folder.path() / L"\u00C4pfel";
    fs::create_directories(apples / "node_modules");
    write_file(apples / "package.json", "{}");
    const std::wstring expected = L"\\\\?\\" + full_path(apples);

    // Forward slashes, "." and ".." as a user might write them in CALVEX_ERP_ROOT.
    std::wstring roundabout = apples.native() + L"/./node_modules/..";
    // "/./node_modules/.." steps into node_modules and back out again, so it resolves to the
    // apples folder itself; both steps must exist on disk.
    const auto folder_form = canonical_path(roundabout);
    ASSERT_TRUE(folder_form.has_value()) << folder_form.error().text();
    EXPECT_EQ(folder_form->native(), expected);

    const auto file_form = canonical_path(apples / "package.json");
    ASSERT_TRUE(file_form.has_value()) << file_form.error().text();
    EXPECT_EQ(file_form->native(), expected + L"\\package.json");

    // The extended-length form is accepted as input again and stays as it is.
    const auto again = canonical_path(*folder_form);
    ASSERT_TRUE(again.has_value()) << again.error().text();
    EXPECT_EQ(again->native(), expected);
    // Names joined onto the extended-length form still reach the entries, so callers can build
    // further paths on the canonical result.
    EXPECT_TRUE(is_folder(*folder_form / "node_modules"));
    EXPECT_TRUE(is_file(*folder_form / "package.json"));
}

TEST(CanonicalPath, AMissingEntryFailsAndCanonicalOrGivenKeepsIt) {
    TempFolder folder;
    const fs::path missing = folder.path() / "missing";
    // canonical_path needs the entry to exist and passes on the system's file-not-found code.
    const auto canonical = canonical_path(missing);
    ASSERT_FALSE(canonical.has_value());
    EXPECT_EQ(canonical.error().os_code, ERROR_FILE_NOT_FOUND);
    // canonical_or_given falls back to the path exactly as it was passed.
    EXPECT_EQ(canonical_or_given(missing), missing);
}

TEST(FileTests, TellFilesFromFoldersAndMissingEntries) {
    TempFolder folder;
    const fs::path file = folder.path() / "package.json";
    const fs::path sub = folder.path() / "node_modules";
    write_file(file, "{}");
    fs::create_directories(sub);

    struct Case {
        fs::path path;
        bool file, folder;
    };
    const Case cases[] = {
        {file, true, false},
        {sub, false, true},
        {sub.native() + L"\\", false, true},
        {folder.path() / "missing", false, false},
        {folder.path() / "missing" / "deeper", false, false},
        {fs::path(), false, false},
        {L"\\\\?\\" + full_path(file), true, false},
        {L"\\\\?\\" + full_path(sub), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_file(c.path), c.file) << c.path;
        EXPECT_EQ(is_folder(c.path), c.folder) << c.path;
    }
}

TEST(PathText, ConvertsBetweenUtf16PathsAndUtf8Text) {
    // For valid text, path_from_utf8 and path_to_utf8 are inverses: the two UTF-8 bytes of the
    // non-ASCII letter become one UTF-16 unit and back.
    EXPECT_EQ(path_from_utf8("C:\\Programme\\\xC3\x84pfel").native(), L"C:\\Programme\\\u00C4pfel");
    EXPECT_EQ(path_to_utf8(fs::path(L"C:\\Programme\\\u00C4pfel")), "C:\\Programme\\\xC3\x84pfel");
    EXPECT_EQ(path_display(fs::path(L"\\\\?\\C:\\\U0001F600")), "\\\\?\\C:\\\xF0\x9F\x98\x80");
    // A name with an unpaired surrogate is a valid Windows path but no Unicode text.
    const fs::path odd(std::wstring(L"C:\\a\xD800z"));
    // The lone surrogate is replaced by the same three-byte sequence in display and in conversion
    // alike, so neither call fails and the letters around it are kept.
    EXPECT_EQ(path_display(odd), "C:\\a\xEF\xBF\xBDz");
    EXPECT_EQ(path_to_utf8(odd), "C:\\a\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace calvex::platform::win32::testing
