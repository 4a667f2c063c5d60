// Environment, paths and file tests of the POSIX implementation.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/posix_support.hpp"

namespace calvex::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvVar;
using testing::ScratchFolder;
using testing::write_text;

TEST(EnvText, OnlyValidUtf8ValuesArePresent) {
    // The cases are a valid two-byte UTF-8 sequence, an empty value, an invalid byte, and an unset
    // variable; only the last two come back empty.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"value with \xC3\xBC", "value with \xC3\xBC"},
        {"", ""},
        {"bad \xFF byte", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        // Each case sets the variable and restores the previous state at the end of its iteration.
        const ScopedEnvVar env("CALVEX_PLATFORM_TEST_VAR", value);
        EXPECT_EQ(env_text("CALVEX_PLATFORM_TEST_VAR"), expected) << ::testing::PrintToString(value);
    }
}

TEST(CurrentExe, IsThisTestProgram) {
    const auto exe = current_exe();
    ASSERT_TRUE(exe) << exe.error().text();
    EXPECT_TRUE(exe->is_absolute());
    // The file name is the test binary's own name, test_platform.
    EXPECT_EQ(exe->filename(), "test_platform");
    EXPECT_TRUE(is_file(*exe));
}

TEST(CurrentDir, FollowsTheProcessWorkingFolder) {
    const ScratchFolder scratch;
    const fs::path before = fs::current_path();
    ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
    const auto inside = current_dir();
    // Changing back before asserting keeps a failure from leaving the process in the scratch
    // folder.
    ASSERT_EQ(::chdir(before.c_str()), 0);
    ASSERT_TRUE(inside);
    // ScratchFolder stores its path already canonical, so a direct comparison works.
    EXPECT_EQ(*inside, scratch.path());
}

TEST(CanonicalPath, ResolvesLinksAndDotDotOrFallsBackToTheGivenValue) {
    const ScratchFolder scratch;
    fs::create_directories(scratch.path() / "real" / "inner");
    fs::create_directory_symlink(scratch.path() / "real" / "inner", scratch.path() / "link");

    EXPECT_EQ(canonical_path(scratch.path() / "link"), scratch.path() / "real" / "inner");
    // ".." of a link is the parent of its target.
    EXPECT_EQ(canonical_path(scratch.path() / "link" / ".."), scratch.path() / "real");

    // Lexically this would reduce to scratch/x, but missing does not exist, so resolving it fails.
    const fs::path missing = scratch.path() / "missing" / ".." / "x";
    const auto failed = canonical_path(missing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().os_code, ENOENT);
    EXPECT_EQ(failed.error().text(), "No such file or directory (os error 2)");
    // canonical_or_given gives the input back unchanged when resolving fails.
    EXPECT_EQ(canonical_or_given(missing), missing);
    EXPECT_EQ(canonical_or_given(scratch.path() / "link"), scratch.path() / "real" / "inner");
}

TEST(PathText, DisplayReplacesWhatIsNotUtf8AndArgumentsKeepTheBytes) {
    const fs::path odd("/tmp/erp-\xFF/x");
    // For display the invalid byte becomes the Unicode replacement character, while path_to_utf8
    // keeps the raw byte for passing on as an argument.
    EXPECT_EQ(path_display(odd), "/tmp/erp-\xEF\xBF\xBD/x");
    EXPECT_EQ(path_to_utf8(odd), "/tmp/erp-\xFF/x");
    EXPECT_EQ(path_from_utf8("/tmp/\xC3\xBC"), fs::path("/tmp/\xC3\xBC"));
}

TEST(FileTests, FollowLinksAndAnswerNoWhenInDoubt) {
    const ScratchFolder scratch;
    const fs::path base = scratch.path();
    write_text(base / "file", "x");
    fs::create_directories(base / "folder");
    fs::create_symlink(base / "file", base / "link-to-file");
    fs::create_directory_symlink(base / "folder", base / "link-to-folder");
    fs::create_symlink(base / "nowhere", base / "dangling");
    // A link that points to itself can never be resolved.
    fs::create_symlink(base / "loop", base / "loop");

    struct Case {
        const char* entry;
        bool file;
        bool folder;
    };
    // A dangling link, a loop, a missing entry and a path below a file all answer no to both
    // questions.
    const Case cases[] = {
        {"file", true, false},          {"folder", false, true},      {"link-to-file", true, false},
        {"link-to-folder", false, true}, {"dangling", false, false},   {"loop", false, false},
        {"missing", false, false},      {"file/below-a-file", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_file(base / c.entry), c.file) << c.entry;
        EXPECT_EQ(is_folder(base / c.entry), c.folder) << c.entry;
    }
}

}  // namespace
}  // namespace calvex::platform
#endif
