/*
 * Tests find_payload and find_install_script, which look for the program to install and the
 * install script. They search a resource folder, the folder of the running program and a
 * development folder, in that order of preference. A DiskSearch bundles two callbacks, one for the
 * resource folder and one for the running program's path, with the development folder; the fixture
 * builds all three inside one temporary tree. Each test adds files one by one and checks that the
 * newest, preferred candidate wins. It also checks which callback failures stop the search.
 */
#include "setup_installer/install_sources.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::write_bytes;

// resources/, app/ (the running program's folder) and dev/ inside one temporary tree.
class Candidates : public testing::Test {
 protected:
  // The lambdas copy resources and exe_ when the search is built, so later changes to exe_ only
  // reach searches built afterwards. with_resources false makes the resource callback report no
  // folder.
  DiskSearch search(bool with_resources = true) {
    const fs::path resources = root_ / "resources";
    const fs::path exe = exe_;
    return DiskSearch{[=]() -> std::optional<fs::path> {
                        if (!with_resources) return std::nullopt;
                        return resources;
                      },
                      [=]() -> std::expected<fs::path, platform::Error> { return exe; }, root_ / "dev"};
  }
  void file(const std::string& relative) { write_bytes(root_ / relative, "x"); }

  TempFolder root_;
  // Uses root_, which is declared above and so initialised first.
  fs::path exe_ = root_ / "app" / "Calvex Desktop.exe";
};

TEST_F(Candidates, PayloadOrder) {
  // Each file added below is preferred over every earlier one, so the expected path changes step
  // by step from dev up to resources/installer-payload.
  const auto payload = [&] { return find_payload(search()).value(); };
  file("dev/../release/Calvex Desktop.exe");
  // The dev candidate keeps its ".." rather than being normalised.
  EXPECT_EQ(payload(), root_ / "dev" / ".." / "release" / "Calvex Desktop.exe");  // not normalised
  file("dev/installer-payload/calvex-desktop.exe");
  EXPECT_EQ(payload(), root_ / "dev" / "installer-payload" / "calvex-desktop.exe");
  file("app/installer-payload/calvex-desktop.exe");
  // Compared as text because the payload path beside the running program is spelled as its folder
  // followed by "/installer-payload/...".
  EXPECT_EQ(payload().string(), (root_ / "app").string() + "/installer-payload/calvex-desktop.exe");
  file("resources/calvex-desktop.exe");
  EXPECT_EQ(payload(), root_ / "resources" / "calvex-desktop.exe");
  file("resources/installer-payload/calvex-desktop.exe");
  EXPECT_EQ(payload(), root_ / "resources" / "installer-payload" / "calvex-desktop.exe");
}

TEST_F(Candidates, RunningProgramIsSkippedBesideItButNotInTheResourceFolder) {
  file("app/Calvex Desktop.exe");  // the running program itself
  file("app/installer-payload/calvex-desktop.exe");
  EXPECT_EQ(find_payload(search(false)).value().string(),
            (root_ / "app").string() + "/installer-payload/calvex-desktop.exe");
  // Spelled with repeated separators and "." it is still the running program.
  exe_ = fs::path((root_ / "app").string() + "//./Calvex Desktop.exe");
  EXPECT_EQ(find_payload(search(false)).value().filename(), "calvex-desktop.exe");
  // Another program named "Calvex Desktop.exe" beside a differently named running program counts.
  exe_ = root_ / "app" / "Calvex Desktop Setup.exe";
  // Only the running program itself is skipped; a different file of that name beside it is taken.
  EXPECT_EQ(find_payload(search(false)).value(), root_ / "app" / "Calvex Desktop.exe");
  // In the resource folder even the running program itself is taken.
  exe_ = root_ / "resources" / "calvex-desktop.exe";
  file("resources/calvex-desktop.exe");
  // In the resource folder even the running program's own path is returned.
  EXPECT_EQ(find_payload(search()).value(), exe_);
}

TEST_F(Candidates, ExePathIsNeededOnlyWhenTheResourceFolderHasNoPayload) {
  DiskSearch failing = search();
  // Replacing the callback makes the running program's path fail with ENOENT.
  failing.current_exe = []() -> std::expected<fs::path, platform::Error> {
    return std::unexpected(platform::Error::from_os_code(ENOENT));
  };
  // With no payload in the resource folder, the search needs the running program's path, and its
  // error text becomes the failure.
  EXPECT_EQ(find_payload(failing).error(), platform::Error::from_os_code(ENOENT).text());
  file("resources/calvex-desktop.exe");
  EXPECT_EQ(find_payload(failing).value(), root_ / "resources" / "calvex-desktop.exe");
}

TEST_F(Candidates, PayloadFailureTexts) {
  DiskSearch no_parent = search(false);
  // A bare file name has no parent folder to search beside.
  no_parent.current_exe = []() -> std::expected<fs::path, platform::Error> { return fs::path("calvex.exe"); };
  EXPECT_EQ(find_payload(no_parent).error(), "Kein Programmverzeichnis.");
  // Nothing exists anywhere, so the failure is the missing-app text.
  EXPECT_EQ(find_payload(search()).error(),
            "App-Datei „Calvex Desktop.exe“ nicht gefunden. Bitte Setup.exe und Calvex Desktop.exe im selben "
            "Ordner lassen.");
  // A folder of that name is no payload.
  fs::create_directories(root_ / "resources" / "calvex-desktop.exe");
  EXPECT_FALSE(find_payload(search()).has_value());
}

// Script preference from lowest to highest: dev/installer-scripts, app/installer-scripts,
// app/install.ps1, resources/install.ps1, resources/installer-scripts.
TEST_F(Candidates, ScriptOrderAndFailureText) {
  const auto script = [&] { return find_install_script(search()); };
  EXPECT_EQ(script().error(), "Installationsskript fehlt (install.ps1 neben Setup.exe).");
  file("dev/installer-scripts/install.ps1");
  EXPECT_EQ(script().value(), root_ / "dev" / "installer-scripts" / "install.ps1");
  file("app/installer-scripts/install.ps1");
  EXPECT_EQ(script().value(), root_ / "app" / "installer-scripts" / "install.ps1");
  file("app/install.ps1");
  EXPECT_EQ(script().value(), root_ / "app" / "install.ps1");
  file("resources/install.ps1");
  EXPECT_EQ(script().value(), root_ / "resources" / "install.ps1");
  file("resources/installer-scripts/install.ps1");
  EXPECT_EQ(script().value(), root_ / "resources" / "installer-scripts" / "install.ps1");
}

// Unlike the payload search, a failing program path does not stop the script search, which goes on
// to the development folder.
TEST_F(Candidates, ScriptSearchGoesOnWithoutTheExePath) {
  file("dev/installer-scripts/install.ps1");
  DiskSearch failing = search(false);
  failing.current_exe = []() -> std::expected<fs::path, platform::Error> {
    return std::unexpected(platform::Error::plain("gone"));
  };
  EXPECT_EQ(find_install_script(failing).value(), root_ / "dev" / "installer-scripts" / "install.ps1");
}

// dev_build_dir must be an absolute path and must contain installer-scripts/install.ps1, the last
// place the script search looks.
TEST(DevBuildDir, IsTheSourceTreeWithTheInstallScript) {
  EXPECT_TRUE(dev_build_dir().is_absolute());
  EXPECT_TRUE(fs::is_regular_file(dev_build_dir() / "installer-scripts" / "install.ps1"));
}

}  // namespace
}  // namespace calvex::setup_installer
