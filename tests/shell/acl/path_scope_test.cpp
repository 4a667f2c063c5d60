#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "shell/support/context_generated.hpp"
#include "shell/acl/path_scope.hpp"
#include "shell/acl/real_path.hpp"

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

// The walk-arounds of a check that drops "x/.." as text while x is unresolved,
// or that stops resolving links at the first missing component.
TEST_F(PathScopeTest, ResolvesAsTheOperatingSystemWouldOpen) {
  const fs::path local = folders_["APPLOCALDATA"], cache = folders_["APPCACHE"], home = folders_["HOME"];
  auto scope = PathScope::from({"$APPLOCALDATA/**", "$APPCACHE/**"}, {"$APPCACHE/data/**"}, resolver_);
  ASSERT_TRUE(scope);
  std::ofstream(home / "hostname") << "x";
  std::ofstream(local / "notes.txt") << "x";
  fs::create_directories(cache / "data");
  fs::create_symlink(home, local / "etc-link");
  fs::create_symlink(cache / "data", cache / "data-link");
  fs::create_symlink("notes.txt", local / "relative-link");
  fs::create_symlink(local / "loop-b", local / "loop-a");
  fs::create_symlink(local / "loop-a", local / "loop-b");
  fs::create_symlink("self", local / "self");
  fs::create_symlink(local / "sub/../notes.txt", local / "through-missing");

  struct Case {
    fs::path path;
    std::optional<fs::path> real;  // nullopt: refused
  };
  const Case cases[] = {
      {local / "etc-link/hostname", std::nullopt},
      {local / "nonexistent/../etc-link/hostname", std::nullopt},
      {cache / "nope/../data-link/cookies.sqlite", std::nullopt},
      {cache / "data-link/cookies.sqlite", std::nullopt},
      {local / "nonexistent/..", std::nullopt},
      {local / "nonexistent/./x", std::nullopt},
      {local / "notes.txt/..", std::nullopt},          // ".." below a file
      {local / "loop-a", std::nullopt},
      {local / "self/x", std::nullopt},
      {local / "through-missing", std::nullopt},       // the link's own target climbs out of a missing folder
      {local / "relative-link", local / "notes.txt"},  // a link in the last component that stays inside
      {local / "etc-link/../notes.txt", std::nullopt},  // ".." of the link's target, not of the link
      {local / "etc-link/../APPLOCALDATA/notes.txt", local / "notes.txt"},
      {local / "new/deeper/", local / "new/deeper"},   // a missing tail of plain names
      {local / "./notes.txt", local / "notes.txt"},
  };
  for (const auto& c : cases) {
    auto checked = scope->check(c.path);
    ASSERT_EQ(checked.has_value(), c.real.has_value()) << c.path;
    if (checked) {
      EXPECT_EQ(*checked, *c.real) << c.path;
    } else {
      EXPECT_EQ(checked.error(), "forbidden path: " + c.path.string());
    }
  }
}

TEST_F(PathScopeTest, ALinkChainEndsAtTheOperatingSystemsLimit) {
  const fs::path local = folders_["APPLOCALDATA"];
  std::ofstream(local / "end") << "x";
  fs::create_symlink("end", local / "link0");
  for (int i = 1; i <= max_followed_links; ++i) {
    fs::create_symlink("link" + std::to_string(i - 1), local / ("link" + std::to_string(i)));
  }
  EXPECT_EQ(resolve_real_path(local / ("link" + std::to_string(max_followed_links - 1))), local / "end");
  EXPECT_EQ(resolve_real_path(local / ("link" + std::to_string(max_followed_links))), std::nullopt);
  EXPECT_EQ(resolve_real_path(local / std::string(max_request_path_bytes, 'a')), std::nullopt);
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
