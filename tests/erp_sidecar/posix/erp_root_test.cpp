/*
 * Checks how an ERP folder is recognised and searched for. is_erp_root needs package.json to
 * resolve to a regular file and node_modules to a folder, following links. erp_root_candidates
 * lists places derived from the executable's folder and the working folder, and find_erp_root
 * takes the first candidate that qualifies. A qualifying override replaces the search, and the
 * result is returned in canonical form. The fixture builds a ten-level tree so that the reach of
 * the upward walk can be measured.
 */
#include "erp_sidecar/erp_root.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "erp_sidecar/support/scoped_env.hpp"
#include "erp_sidecar/support/temp_dir.hpp"

namespace calvex::erp_sidecar {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// The smallest folder that qualifies: an empty-object package.json and an empty node_modules
// folder.
void make_root(const fs::path& folder) {
    write_file(folder / "package.json", "{}");
    fs::create_directories(folder / "node_modules");
}

// Each subfolder of base breaks exactly one requirement or reaches it through a link, and the
// table below gives the expected verdict for each.
TEST(IsErpRoot, NeedsPackageJsonFileAndNodeModulesFolderWithLinksFollowed) {
    const TempDir tmp;
    const auto base = tmp.path();

    make_root(base / "valid");

    write_file(base / "no-modules" / "package.json", "{}");

    fs::create_directories(base / "no-package" / "node_modules");

    // A folder named package.json fails, so the entry must be a file and not merely exist.
    fs::create_directories(base / "package-is-folder" / "package.json");
    fs::create_directories(base / "package-is-folder" / "node_modules");

    write_file(base / "modules-is-file" / "package.json", "{}");
    write_file(base / "modules-is-file" / "node_modules", "");

    write_file(base / "targets" / "package.json", "{}");
    fs::create_directories(base / "targets" / "node_modules");
    fs::create_directories(base / "linked");
    // Both entries are links into targets, and the folder qualifies because links are followed.
    fs::create_symlink(base / "targets" / "package.json", base / "linked" / "package.json");
    fs::create_directory_symlink(base / "targets" / "node_modules", base / "linked" / "node_modules");

    fs::create_directories(base / "dangling" / "node_modules");
    // The link points at nothing, so package.json does not resolve to a file.
    fs::create_symlink(base / "nowhere" / "package.json", base / "dangling" / "package.json");

    // The root folder itself is a link to a valid folder and still qualifies.
    fs::create_directory_symlink(base / "valid", base / "root-link");

    const std::pair<const char*, bool> cases[] = {
        {"valid", true},         {"no-modules", false},      {"no-package", false},
        {"package-is-folder", false}, {"modules-is-file", false}, {"linked", true},
        {"dangling", false},     {"root-link", true},        {"missing", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(is_erp_root(base / name), expected) << name;
    }
    // A "folder" that is a file cannot be examined as one.
    EXPECT_FALSE(is_erp_root(base / "valid" / "package.json"));
}

// A real tree: tmp/d1/.../d10/calvex is the executable, tmp/work the working folder.
class ErpRootSearch : public ::testing::Test {
protected:
    // Builds tmp/d1/.../d10, places an empty calvex file there as the executable, and makes a
    // separate working folder that is not on the executable's path.
    ErpRootSearch() {
        fs::path folder = tmp.path();
        for (int depth = 1; depth <= 10; ++depth) folder /= "d" + std::to_string(depth);
        fs::create_directories(folder);
        exe = folder / "calvex";
        write_file(exe, "");
        work = tmp.path() / "work";
        fs::create_directories(work);
    }

    // Returns tmp/d1/.../d<depth>. For example, level(2) is tmp/d1/d2 and level(0) is tmp itself.
    fs::path level(int depth) const {
        fs::path folder = tmp.path();
        for (int d = 1; d <= depth; ++d) folder /= "d" + std::to_string(d);
        return folder;
    }

    // Runs the full search with the fixture's executable and working folder, and with no override
    // unless one is given.
    std::optional<fs::path> search(const std::optional<std::string>& override_root = std::nullopt) const {
        return find_erp_root(override_root, erp_root_candidates(exe, work));
    }

    TempDir tmp;
    fs::path exe;
    fs::path work;
};

TEST_F(ErpRootSearch, FindsTheFolderBesideTheExecutableOrWithinTheWalk) {
    make_root(level(10) / "tesk-erp-v2");
    EXPECT_EQ(search(), level(10) / "tesk-erp-v2");
}

// The walk counts the executable's folder d10 as the first, so d3 is the eighth and the last whose
// ".." candidate is tried.
TEST_F(ErpRootSearch, TheEighthFoldersDotDotCandidateIsTheLastReachAbove) {
    // d3 is the eighth folder; its ".." candidate reaches d2/tesk-erp-v2.
    make_root(level(2) / "tesk-erp-v2");
    EXPECT_EQ(search(), level(2) / "tesk-erp-v2");
}

TEST_F(ErpRootSearch, NothingAboveTheWalkIsFound) {
    // d1 would be the ninth folder.
    make_root(level(1) / "tesk-erp-v2");
    EXPECT_EQ(search(), std::nullopt);
}

// With only the working folder qualifying, it is found. Once d5 also qualifies, d5 wins because
// the executable's folders are tried first.
TEST_F(ErpRootSearch, TheWorkingFolderComesAfterTheExecutablesFolders) {
    make_root(work / "tesk-erp-v2");
    EXPECT_EQ(search(), work / "tesk-erp-v2");
    make_root(level(5) / "tesk-erp-v2");
    EXPECT_EQ(search(), level(5) / "tesk-erp-v2");
}

// Read as text, tmp/bin/.. would give tmp/tesk-erp-v2, which does not exist. Resolving the link
// gives elsewhere/deep instead.
TEST_F(ErpRootSearch, DotDotIsResolvedByTheFileSystemNotByText) {
    // The executable's folder is a link into another tree: its ".." is that tree's parent.
    const fs::path real = tmp.path() / "elsewhere" / "deep" / "bin";
    fs::create_directories(real);
    const fs::path linked = tmp.path() / "bin";
    fs::create_directory_symlink(real, linked);
    make_root(tmp.path() / "elsewhere" / "deep" / "tesk-erp-v2");

    EXPECT_EQ(find_erp_root(std::nullopt, erp_root_candidates(linked / "calvex", std::nullopt)),
              tmp.path() / "elsewhere" / "deep" / "tesk-erp-v2");
}

// The candidate under d10 is a link, and the search returns its target.
TEST_F(ErpRootSearch, TheResultIsCanonical) {
    make_root(tmp.path() / "actual-erp");
    fs::create_directory_symlink(tmp.path() / "actual-erp", level(10) / "tesk-erp-v2");
    EXPECT_EQ(search(), tmp.path() / "actual-erp");
}

TEST_F(ErpRootSearch, OverrideWinsEvenWhenACandidateQualifies) {
    make_root(level(10) / "tesk-erp-v2");
    make_root(tmp.path() / "override");
    EXPECT_EQ(search((tmp.path() / "override").string()), tmp.path() / "override");
    // The override is canonicalised too, so a trailing "." gives the same folder.
    EXPECT_EQ(search((tmp.path() / "override" / ".").string()), tmp.path() / "override");
}

// A half-built override falls back to the normal search, which finds the candidate under d9.
TEST_F(ErpRootSearch, OverrideThatIsNoErpRootIsIgnored) {
    make_root(level(9) / "tesk-erp-v2");
    write_file(tmp.path() / "half" / "package.json", "{}");  // no node_modules
    EXPECT_EQ(search((tmp.path() / "half").string()), level(9) / "tesk-erp-v2");
    // Not trimmed: a blank makes it another folder.
    make_root(tmp.path() / "override");
    EXPECT_EQ(search((tmp.path() / "override").string() + " "), level(9) / "tesk-erp-v2");
}

// The no-argument find_erp_root reads the override from CALVEX_ERP_ROOT itself.
TEST(ErpRootFromEnvironment, OverrideIsTakenOnlyAsUnicodeText) {
    const TempDir tmp;
    const fs::path valid = tmp.path() / "erp-override";
    make_root(valid);
    const fs::path not_unicode = tmp.path() / "erp-\xFF";
    make_root(not_unicode);

    {
        const ScopedEnv env("CALVEX_ERP_ROOT", valid.string());
        EXPECT_EQ(find_erp_root(), valid);
    }
    {
        // Names a real ERP folder, but its value is not valid UTF-8.
        const ScopedEnv env("CALVEX_ERP_ROOT", not_unicode.string());
        // Only asserts that this folder is not taken from the variable. Whatever the normal search
        // finds is left open.
        EXPECT_NE(find_erp_root(), std::optional(not_unicode));
    }
}

}  // namespace
}  // namespace calvex::erp_sidecar
