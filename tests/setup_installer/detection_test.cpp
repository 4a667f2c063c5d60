/*
 * Tests detect_install and its helpers, which find an existing installation from registry values
 * and files on disk. Each fixture test points ProgramFiles into a temporary folder and fills a
 * FakeRegistry. The machine-wide uninstall entry is tried first and the per-user one second. An
 * entry counts only if its InstallLocation, trimmed, names a folder that holds the program; with
 * no such entry the default folder is probed. The version comes from DisplayVersion when that
 * value is text, otherwise from version.txt in the folder.
 */
#include "setup_installer/detection.hpp"
#include "setup_installer/path_rules.hpp"

#include <gtest/gtest.h>

#include "support/case_names.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

using platform::RegistryHive;
using test::FakeRegistry;
using test::TempFolder;
using test::write_bytes;

// The uninstall key path as a std::string, for the FakeRegistry setters.
const std::string key(uninstall_key_path);

// Detection with the default folder pointed into a temporary tree.
class Detection : public testing::Test {
 protected:
  // A folder holding "Calvex Desktop.exe" (and the extra files given).
  std::string install_at(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> files = {}) {
    // Every folder made here holds the program file, so detection accepts it; the returned text is
    // what the tests store as InstallLocation.
    const auto folder = root_ / name;
    write_bytes(folder / "Calvex Desktop.exe", "program");
    for (const auto& [file, content] : files) write_bytes(folder / file, content);
    return folder.string();
  }

  // Members are initialised in declaration order, so root_ has to come before program_files_,
  // which builds its value from root_.
  TempFolder root_;
  // Points the default install folder into the temporary tree, for example root/Program
  // Files/Calvex.
  test::ScopedEnv program_files_{"ProgramFiles", (root_ / "Program Files").string()};
  FakeRegistry registry_;
};

TEST_F(Detection, NothingAnywhereGivesTheNotInstalledRecord) {
  // Comparing the JSON text checks every field of the state at once.
  EXPECT_EQ(install_state_to_json(detect_install(registry_)), install_state_to_json(not_installed()));
  EXPECT_EQ(default_install_dir(), (root_ / "Program Files" / "Calvex").string());
}

TEST_F(Detection, InstallLocationIsTrimmedOfWhiteSpaceThenSeparators) {
  const std::string folder = install_at("Apps/Calvex", {{"Calvex Desktop Setup.exe", "setup"}});
  // Stored as a space, the folder, two backslashes, a slash and a newline. Removing white space
  // and then separators from both ends leaves exactly the folder.
  registry_.set_text(RegistryHive::current_user, key, "InstallLocation", " " + folder + "\\\\/\n");
  registry_.set_text(RegistryHive::current_user, key, "DisplayVersion", " 1.0.0 ");
  const InstallState state = detect_install(registry_);
  EXPECT_TRUE(state.installed);
  EXPECT_EQ(state.install_dir, folder);
  EXPECT_EQ(state.version, " 1.0.0 ");  // as stored
  // The program and setup paths join the trimmed folder and the file name with "/".
  EXPECT_EQ(state.exe_path, folder + "/Calvex Desktop.exe");
  EXPECT_EQ(state.setup_path, folder + "/Calvex Desktop Setup.exe");
  EXPECT_FALSE(state.machine_wide);
}

TEST_F(Detection, BlankInstallLocationIsNoEntryEvenWithAVersion) {
  install_at("Program Files/Calvex", {{"version.txt", "0.9.0"}});
  // This value holds nothing but white space and separators, so it counts as no entry even with
  // DisplayVersion 2.0.0 present. The default folder is probed instead, and its version comes from
  // version.txt.
  registry_.set_text(RegistryHive::local_machine, key, "InstallLocation", " \t\\/ \\");
  registry_.set_text(RegistryHive::local_machine, key, "DisplayVersion", "2.0.0");
  const InstallState state = detect_install(registry_);
  EXPECT_EQ(state.install_dir, (root_ / "Program Files" / "Calvex").string());  // the default folder
  EXPECT_EQ(state.version, "0.9.0");
  // The default folder lies below ProgramFiles, so it reports machine-wide even though no entry
  // selected it.
  EXPECT_TRUE(state.machine_wide);
}

TEST_F(Detection, MachineWideEntryWithoutProgramFallsBackToPerUser) {
  // This folder has a version.txt but no program, so the machine-wide entry is passed over for the
  // per-user one.
  registry_.set_text(RegistryHive::local_machine, key, "InstallLocation", (root_ / "Empty").string());
  write_bytes(root_ / "Empty" / "version.txt", "1.0.0");
  const std::string user = install_at("User/Calvex");
  registry_.set_text(RegistryHive::current_user, key, "InstallLocation", user);
  const InstallState state = detect_install(registry_);
  EXPECT_EQ(state.install_dir, user);
  EXPECT_FALSE(state.machine_wide);
  // The per-user folder has neither version.txt nor a DisplayVersion, and no setup copy, so both
  // stay empty. Nothing carries over from the skipped entry.
  EXPECT_EQ(state.version, std::nullopt);
  EXPECT_EQ(state.setup_path, std::nullopt);
}

TEST_F(Detection, MachineWideEntryWinsOverPerUser) {
  const std::string machine = install_at("Machine");
  const std::string user = install_at("User");
  registry_.set_text(RegistryHive::local_machine, key, "InstallLocation", machine);
  registry_.set_text(RegistryHive::current_user, key, "InstallLocation", user);
  const InstallState state = detect_install(registry_);
  EXPECT_EQ(state.install_dir, machine);
  EXPECT_TRUE(state.machine_wide);
}

// machine_wide follows the hive that supplied the entry, not whether its folder lies under
// ProgramFiles.
TEST_F(Detection, PerUserEntryUnderProgramFilesStillReportsPerUser) {
  const std::string folder = install_at("Program Files/Other");
  registry_.set_text(RegistryHive::current_user, key, "InstallLocation", folder);
  EXPECT_FALSE(detect_install(registry_).machine_wide);
}

TEST_F(Detection, DisplayVersionDecidesOverVersionTxtEvenWhenEmpty) {
  const std::string folder = install_at("A", {{"version.txt", "1.0.0"}});
  registry_.set_text(RegistryHive::current_user, key, "InstallLocation", folder);
  registry_.set_text(RegistryHive::current_user, key, "DisplayVersion", "");
  const InstallState state = detect_install(registry_);
  EXPECT_EQ(state.version, "");
  // An empty version is written to JSON as an empty string, not dropped or written as null.
  EXPECT_NE(install_state_to_json(state).find("\"version\":\"\","), std::string::npos);
}

TEST_F(Detection, VersionFromVersionTxtWhenTheRegistryValueIsNoText) {
  const std::string folder = install_at("A", {{"version.txt", "1.1.0\r\n"}});
  registry_.set_text(RegistryHive::current_user, key, "InstallLocation", folder);
  // A DWORD DisplayVersion is not text, so version.txt is used; its trailing "\r\n" is trimmed
  // away.
  registry_.set_value(RegistryHive::current_user, key, "DisplayVersion",
                      {static_cast<std::uint32_t>(platform::RegistryType::dword), {1, 0, 0, 0}});
  EXPECT_EQ(detect_install(registry_).version, "1.1.0");
}

TEST_F(Detection, InstallLocationAsExpandStringIsTakenAsStored) {
  // The folder name contains percent signs; an expand-string InstallLocation must not have them
  // expanded.
  const std::string folder = install_at("%Apps%");
  registry_.set_text(RegistryHive::current_user, key, "InstallLocation", folder,
                     platform::RegistryType::expand_sz);
  EXPECT_EQ(detect_install(registry_).install_dir, folder);
}

struct VersionFileCase {
  std::string content;
  std::optional<std::string> version;
};

void PrintTo(const VersionFileCase& c, std::ostream* os) {
  *os << case_names::shown(c.content) << " -> " << case_names::shown(c.version);
}

class VersionFile : public testing::TestWithParam<VersionFileCase> {};

// The arguments are the folder, the machine-wide flag to report and the registry version; with no
// registry version, version.txt decides.
TEST_P(VersionFile, IsTrimmedAndMustBeUtf8Text) {
  TempFolder root;
  write_bytes(root / "Calvex Desktop.exe", "program");
  write_bytes(root / "version.txt", GetParam().content);
  const auto state = probe_install_dir(root.path().string(), true, std::nullopt);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->version, GetParam().version);
  EXPECT_TRUE(state->machine_wide);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, VersionFile,
    testing::Values(VersionFileCase{"1.1.0\n", "1.1.0"}, VersionFileCase{" \t\r\n", std::nullopt},
                    VersionFileCase{"", std::nullopt}, VersionFileCase{"\xC2\xA0" "2.0\xE3\x80\x80", "2.0"},
                    VersionFileCase{"1.\xFF", std::nullopt}),
    [](const auto& info) { return case_names::case_name(info.index, info.param.content); });

// A folder named like the program, or a folder that does not exist, gives no install state at all.
TEST(ProbeInstallDir, ProgramMustBeAFile) {
  TempFolder root;
  std::filesystem::create_directories(root / "Calvex Desktop.exe");
  EXPECT_EQ(probe_install_dir(root.path().string(), false, "1.0"), std::nullopt);
  EXPECT_EQ(probe_install_dir((root / "missing").string(), false, "1.0"), std::nullopt);
  // A folder named like the setup program is no setup copy.
  std::filesystem::remove(root / "Calvex Desktop.exe");
  write_bytes(root / "Calvex Desktop.exe", "program");
  std::filesystem::create_directories(root / "Calvex Desktop Setup.exe");
  // A setup copy must be a file; a folder of that name leaves setup_path empty but the state still
  // found.
  EXPECT_EQ(probe_install_dir(root.path().string(), false, "1.0")->setup_path, std::nullopt);
}

TEST(DefaultInstallDir, ProgramFilesWithOrWithoutTrailingSeparator) {
  {
    test::ScopedEnv env("ProgramFiles", "/opt/Program Files");
    EXPECT_EQ(program_files_base(), "/opt/Program Files");
    // A folder below the ProgramFiles base counts as machine-wide; one elsewhere does not.
    EXPECT_TRUE(is_machine_wide("/opt/Program Files/Calvex"));
    EXPECT_FALSE(is_machine_wide("/home/user/Calvex"));
  }
  {
    test::ScopedEnv env("ProgramFiles", std::nullopt);
    // With ProgramFiles unset, the base is the fixed Windows default on every host.
    EXPECT_EQ(program_files_base(), "C:\\Program Files");
  }
}

// The product folder joins the base with the base's own separator on every host, so that
// a Windows base never ends up with a slash in it.
TEST(DefaultInstallDir, JoinedInTheStyleOfTheBase) {
  // Each base with the folder expected from it. The "D:" case must become "D:\\Calvex" and not the
  // drive-relative "D:Calvex".
  const struct {
    std::optional<std::string> program_files;
    std::string expected;
  } cases[] = {
      {std::nullopt, "C:\\Program Files\\Calvex"},
      {"D:\\Apps", "D:\\Apps\\Calvex"},
      {"D:\\Apps\\", "D:\\Apps\\Calvex"},
      {"D:", "D:\\Calvex"},
      {"\\\\server\\share", "\\\\server\\share\\Calvex"},
      {"/opt/Program Files", "/opt/Program Files/Calvex"},
      {"/opt/Program Files/", "/opt/Program Files/Calvex"},
  };
  for (const auto& c : cases) {
    // Each guard restores the variable before the next case sets it again.
    test::ScopedEnv env("ProgramFiles", c.program_files);
    EXPECT_EQ(default_install_dir(), c.expected) << c.program_files.value_or("(unset)");
  }
}

TEST(DefaultInstallDir, BlankProgramFilesCountsAsUnset) {
  // Taken as it stands, "" would give the relative folder "Calvex" and make every folder
  // machine-wide (a base of no components lies above everything).
  for (const char* blank : {"", " \t"}) {
    test::ScopedEnv env("ProgramFiles", blank);
    EXPECT_EQ(program_files_base(), "C:\\Program Files");
    EXPECT_EQ(default_install_dir(), "C:\\Program Files\\Calvex");
    EXPECT_FALSE(is_machine_wide("/home/user/Calvex"));
  }
  // The form with an explicit path style and base gives the same answers: with an empty base, a
  // Program Files folder on Windows still counts as machine-wide and other folders do not.
  EXPECT_FALSE(is_machine_wide(PathStyle::posix, "/home/user/Calvex", ""));
  EXPECT_FALSE(is_machine_wide(PathStyle::windows, "C:\\Tools\\Calvex", ""));
  EXPECT_TRUE(is_machine_wide(PathStyle::windows, "D:\\Program Files\\Calvex", ""));
}

}  // namespace
}  // namespace calvex::setup_installer
