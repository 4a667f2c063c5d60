/*
 * Tests the path helpers that place and judge install folders. join_path adds one separator in the
 * given style, path_components splits a path into prefix, root, current, parent and name parts,
 * and is_machine_wide decides whether a folder lies under a base folder. is_machine_wide first
 * compares components, where drive-letter case is ignored but names must match exactly. It then
 * applies a text rule that can flag folders naming Program Files whatever the base; the cases
 * marked text pin down that rule.
 */
#include "setup_installer/path_rules.hpp"

#include <gtest/gtest.h>

#include "support/case_names.hpp"

namespace calvex::setup_installer {
namespace {

// In windows style a trailing backslash or slash is not doubled; in posix style only the slash
// counts. An empty folder gives the name alone.
TEST(JoinPath, OneSeparatorUnlessTheFolderEndsInOne) {
  EXPECT_EQ(join_path(PathStyle::windows, "C:\\Program Files", "Calvex"), "C:\\Program Files\\Calvex");
  EXPECT_EQ(join_path(PathStyle::windows, "C:\\Program Files\\", "Calvex"), "C:\\Program Files\\Calvex");
  EXPECT_EQ(join_path(PathStyle::windows, "C:/Apps/", "Calvex"), "C:/Apps/Calvex");
  EXPECT_EQ(join_path(PathStyle::posix, "/opt/apps", "Calvex"), "/opt/apps/Calvex");
  EXPECT_EQ(join_path(PathStyle::posix, "/opt/apps/", "Calvex"), "/opt/apps/Calvex");
  EXPECT_EQ(join_path(PathStyle::posix, "C:\\x", "Calvex"), "C:\\x/Calvex");
  EXPECT_EQ(join_path(PathStyle::windows, "", "Calvex"), "Calvex");
}

struct MachineWideCase {
  std::string folder;
  std::string base;
  bool machine_wide;
};

void PrintTo(const MachineWideCase& c, std::ostream* os) {
  *os << case_names::shown(c.folder) << " under " << case_names::shown(c.base) << ": " << c.machine_wide;
}

class IsMachineWideOnWindows : public testing::TestWithParam<MachineWideCase> {};

TEST_P(IsMachineWideOnWindows, ByComponentsThenByText) {
  EXPECT_EQ(is_machine_wide(PathStyle::windows, GetParam().folder, GetParam().base), GetParam().machine_wide)
      << GetParam().folder << " under " << GetParam().base;
}

// By components, slashes, repeated separators and dots are normalised and drive case ignored, but
// other names compare exactly, so programme and Programme2 miss Programme. A relative path never
// matches, and for UNC paths the server and share must both agree.
INSTANTIATE_TEST_SUITE_P(
    Folders, IsMachineWideOnWindows,
    testing::Values(
        MachineWideCase{"C:\\Program Files\\Calvex", "C:\\Program Files", true},
        MachineWideCase{"C:\\Program Files (x86)\\Calvex", "C:\\Program Files", true},   // text
        MachineWideCase{"D:\\Program Files\\Calvex", "C:\\Program Files", true},         // text
        MachineWideCase{"D:\\Backup\\Program Files Copy", "C:\\Program Files", true},    // text
        MachineWideCase{"C:/Program Files/Calvex", "C:\\Program Files", true},           // components
        MachineWideCase{"c:\\Program Files\\Calvex", "C:\\Program Files", true},         // drive case
        MachineWideCase{"C:\\\\Program Files\\.\\Calvex", "C:\\Program Files", true},    // repeats, dots
        MachineWideCase{"C:\\Program Files", "C:\\Program Files", true},                 // the base itself
        MachineWideCase{"c:/program files/calvex", "C:\\Program Files", false},
        MachineWideCase{"Program Files\\Calvex", "C:\\Program Files", false},
        MachineWideCase{"C:\\Tools\\Calvex", "C:\\Program Files", false},
        MachineWideCase{"C:\\Program Files Other\\Calvex", "C:\\Program Files", true},  // text
        MachineWideCase{"C:\\Program FilesX", "C:\\Programme", true},          // text
        MachineWideCase{"C:\\Programme\\Calvex", "C:\\Programme", true},
        MachineWideCase{"C:\\programme\\Calvex", "C:\\Programme", false},
        MachineWideCase{"C:\\Programme2\\Calvex", "C:\\Programme", false},
        MachineWideCase{"E:\\PROGRAM FILES\\Calvex", "C:\\Programme", true},             // text, lower-cased
        MachineWideCase{"\\\\server\\share\\Apps", "\\\\server\\share", true},
        MachineWideCase{"\\\\server\\other\\Apps", "\\\\server\\share", false}),
    [](const auto& info) { return case_names::case_name(info.index, info.param.folder); });

TEST(PathComponents, WindowsPrefixesRootsAndNames) {
  using Kind = PathComponent::Kind;
  // The drive letter is upper-cased, empty and dot parts are dropped, and a trailing separator
  // adds nothing.
  EXPECT_EQ(path_components(PathStyle::windows, "c:\\a\\\\.\\b\\"),
            (std::vector<PathComponent>{{Kind::prefix, "C:"}, {Kind::root, "\\"}, {Kind::name, "a"}, {Kind::name, "b"}}));
  // In a relative path, dot and double-dot stay as components and are not resolved.
  EXPECT_EQ(path_components(PathStyle::windows, ".\\a\\..\\b"),
            (std::vector<PathComponent>{{Kind::current, "."}, {Kind::name, "a"}, {Kind::parent, ".."}, {Kind::name, "b"}}));
  // After the verbatim prefix a forward slash is not a separator and stays inside the name.
  EXPECT_EQ(path_components(PathStyle::windows, "\\\\?\\c:\\a/b"),
            (std::vector<PathComponent>{{Kind::prefix, "\\\\?\\C:"}, {Kind::root, "\\"}, {Kind::name, "a/b"}}));
  // Server and share together form a single prefix.
  EXPECT_EQ(path_components(PathStyle::windows, "\\\\srv\\share\\x"),
            (std::vector<PathComponent>{{Kind::prefix, "\\\\srv\\share"}, {Kind::root, "\\"}, {Kind::name, "x"}}));
  // In posix style a backslash is an ordinary character in a name.
  EXPECT_EQ(path_components(PathStyle::posix, "/a//./b\\c"),
            (std::vector<PathComponent>{{Kind::root, "/"}, {Kind::name, "a"}, {Kind::name, "b\\c"}}));
}

TEST(IsMachineWideOnPosix, UsesTheSlashAndTheSameTextRule) {
  EXPECT_TRUE(is_machine_wide(PathStyle::posix, "/opt/pf/Calvex", "/opt/pf"));
  EXPECT_TRUE(is_machine_wide(PathStyle::posix, "/opt//pf/./Calvex", "/opt/pf/"));
  // /opt/pfx is not under /opt/pf, because matching goes by whole components.
  EXPECT_FALSE(is_machine_wide(PathStyle::posix, "/opt/pfx/Calvex", "/opt/pf"));
  EXPECT_FALSE(is_machine_wide(PathStyle::posix, "opt/pf/Calvex", "/opt/pf"));
  // The text rule holds in posix style too, regardless of the base.
  EXPECT_TRUE(is_machine_wide(PathStyle::posix, "/home/x\\Program Files", "/opt/pf"));
}

}  // namespace
}  // namespace calvex::setup_installer
