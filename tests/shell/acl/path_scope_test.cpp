#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "shell/support/context_generated.hpp"
#include "shell/acl/base_folders.hpp"
#include "shell/acl/path_scope.hpp"

namespace calvex::shell {
namespace {
namespace fs = std::filesystem;

class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("calvex-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (auto name : {"APPCONFIG", "APPDATA", "APPLOCALDATA", "APPCACHE", "APPLOG", "HOME"}) {
      folders_[name] = root_ / name;
      fs::create_directories(folders_[name]);
    }
    resolver_ = [this](std::string_view name) -> std::optional<fs::path> {
      auto it = folders_.find(std::string(name));
      if (it == folders_.end()) return std::nullopt;
      return it->second;
    };
  }
  void TearDown() override { fs::remove_all(root_); }

  PathScope fs_scope() {
    auto granted = testing::app_context().authority->check(
        "plugin:fs|read_text_file", Caller{"main", "main", CallerOrigin::local()});
    EXPECT_TRUE(granted);
    auto scope = PathScope::from(*granted, resolver_);
    EXPECT_TRUE(scope) << scope.error();
    return *scope;
  }

  fs::path root_;
  std::map<std::string, fs::path> folders_;
  BaseFolderResolver resolver_;
};

TEST_F(PathScopeTest, ApplicationFoldersAllowedWebviewDataDenied) {
  const PathScope scope = fs_scope();
  struct Case {
    fs::path path;
    bool allowed;
  };
  const fs::path local = folders_["APPLOCALDATA"];
  const Case cases[] = {
      {folders_["APPCONFIG"], true},
      {folders_["APPDATA"] / "settings.json", true},
      {folders_["APPCACHE"] / "a" / "b" / "c.txt", true},
      {folders_["APPLOG"] / "today.log", true},
      {local / "notes.txt", true},
      {local / "EBWebView", true},  // the folder itself; only what lies below is shielded
      {local / "EBWebView" / "Default" / "Cookies", false},
      {local / "x" / ".." / "EBWebView" / "Local State", false},
      {folders_["APPDATA"] / ".." / "HOME" / "secret", false},
      {folders_["HOME"] / "secret", false},
      {root_, false},
      {fs::path(folders_["APPDATA"].string() + "-other") / "x", false},
      {"/etc/passwd", false},
      {"relative/path", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.check(c.path).has_value(), c.allowed) << c.path;
  EXPECT_EQ(scope.check("/etc/passwd").error(), "forbidden path: /etc/passwd");
}

TEST_F(PathScopeTest, SymbolicLinkOutOfTheScopeIsRefused) {
  const PathScope scope = fs_scope();
  std::ofstream(folders_["HOME"] / "secret.txt") << "x";
  fs::create_symlink(folders_["HOME"], folders_["APPDATA"] / "link");
  EXPECT_FALSE(scope.check(folders_["APPDATA"] / "link" / "secret.txt"));
  fs::create_directories(folders_["APPLOCALDATA"] / "EBWebView");
  fs::create_symlink(folders_["APPLOCALDATA"] / "EBWebView", folders_["APPDATA"] / "webview");
  EXPECT_FALSE(scope.check(folders_["APPDATA"] / "webview" / "Cookies"));
}

TEST_F(PathScopeTest, PatternForms) {
  auto scope = PathScope::from({"$APPDATA/*", "$HOME/docs/**/*.txt"}, {"$APPDATA/private*"}, resolver_);
  ASSERT_TRUE(scope);
  auto allowed = [&](const fs::path& p) { return scope->is_allowed(p.lexically_normal()); };
  EXPECT_TRUE(allowed(folders_["APPDATA"] / "a.txt"));
  EXPECT_FALSE(allowed(folders_["APPDATA"]));
  EXPECT_FALSE(allowed(folders_["APPDATA"] / "sub" / "a.txt"));
  EXPECT_FALSE(allowed(folders_["APPDATA"] / "private.key"));
  EXPECT_TRUE(allowed(folders_["HOME"] / "docs" / "x" / "y" / "a.txt"));
  EXPECT_FALSE(allowed(folders_["HOME"] / "docs" / "a.pdf"));

  // An unknown variable is an error; a known one without a folder matches nothing.
  EXPECT_FALSE(PathScope::from({"$NOPE/**"}, {}, resolver_));
  EXPECT_FALSE(PathScope::from({"/etc/**"}, {}, resolver_));
  EXPECT_FALSE(PathScope::from({"$APPDATA/../**"}, {}, resolver_));
  auto unresolved = PathScope::from({"$DOWNLOAD/**"}, {}, resolver_);
  ASSERT_TRUE(unresolved);
  EXPECT_FALSE(unresolved->is_allowed("/"));
  EXPECT_EQ(base_folder_variables().size(), 24u);
}

}  // namespace
}  // namespace calvex::shell

namespace calvex::shell {
namespace {

TEST(DefaultBaseFolders, ApplicationFoldersFollowTheIdentifier) {
  const auto folders = default_base_folders("app.calvex.desktop");
  for (auto name : {"APPCONFIG", "APPDATA", "APPLOCALDATA", "APPCACHE"}) {
    auto folder = folders(name);
    if (!folder) continue;  // no HOME in this environment
    EXPECT_TRUE(folder->is_absolute()) << name;
    EXPECT_EQ(folder->filename(), "app.calvex.desktop") << name;
  }
  if (auto log = folders("APPLOG")) {
    EXPECT_EQ(log->parent_path().filename(), "app.calvex.desktop");
  }
  EXPECT_TRUE(folders("TEMP"));
  EXPECT_FALSE(folders("DOWNLOAD"));
  EXPECT_FALSE(folders("UNKNOWN"));
  EXPECT_FALSE(default_base_folders("../escape")("APPDATA"));
}

}  // namespace
}  // namespace calvex::shell
