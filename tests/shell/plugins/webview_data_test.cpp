// The web view's data moves from the earlier layout (straight in the
// application's data and cache folders) into its one folder, once.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/posix_support.hpp"
#include "shell/plugins/fs/webview_data.hpp"

namespace calvex::shell {
namespace {

namespace fs = std::filesystem;

constexpr auto write = platform::testing::write_text;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WebviewData : public ::testing::Test {
 protected:
  WebviewData() {
    local = root / "data/app";
    cache = root / "cache/app";
    folders = [this](std::string_view name) -> std::optional<fs::path> {
      if (name == "APPLOCALDATA") return local;
      if (name == "APPCACHE") return cache;
      return std::nullopt;
    };
    // What the engine left in the earlier layout, and the application's own files beside it.
    write(local / "cookies.sqlite", "cookies");
    write(local / "localstorage/calvex_localhost_0.localstorage", "instanceUrl");
    write(local / "storage/salt", "salt");
    write(cache / "hsts-storage.sqlite", "hsts");
    write(cache / "WebKitCache/Version 17/salt", "salt");
    write(local / "logs/app.log", "log");
    write(local / "notes.txt", "notes");
    write(cache / "thumbnails/a.png", "png");
  }
  platform::testing::ScratchFolder scratch;
  const fs::path root = scratch.path();
  fs::path local, cache;
  BaseFolderResolver folders;
};

TEST_F(WebviewData, MovesTheEarlierLayoutIntoItsFolderOnce) {
  EXPECT_TRUE(move_earlier_webview_data(folders).empty());
  const fs::path web = local / "EBWebView";
  EXPECT_EQ(read(web / "data/cookies.sqlite"), "cookies");
  EXPECT_EQ(read(web / "data/localstorage/calvex_localhost_0.localstorage"), "instanceUrl");
  EXPECT_EQ(read(web / "data/storage/salt"), "salt");
  EXPECT_EQ(read(web / "cache/hsts-storage.sqlite"), "hsts");
  EXPECT_EQ(read(web / "cache/WebKitCache/Version 17/salt"), "salt");
  for (const auto& gone : {local / "cookies.sqlite", local / "localstorage", local / "storage",
                           cache / "hsts-storage.sqlite", cache / "WebKitCache", web / "moving"}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  // The application's own files stay where they are.
  EXPECT_EQ(read(local / "logs/app.log"), "log");
  EXPECT_EQ(read(local / "notes.txt"), "notes");
  EXPECT_EQ(read(cache / "thumbnails/a.png"), "png");

  // Once: a file by an earlier name made afterwards is no longer the engine's.
  write(local / "cookies.sqlite", "later");
  EXPECT_TRUE(move_earlier_webview_data(folders).empty());
  EXPECT_EQ(read(local / "cookies.sqlite"), "later");
  EXPECT_EQ(read(web / "data/cookies.sqlite"), "cookies");
}

TEST_F(WebviewData, AnInterruptedMoveGoesOnAtTheNextStart) {
  const fs::path web = local / "EBWebView";
  // The last start stopped after moving the cookies.
  write(web / "moving/data/cookies.sqlite", "cookies");
  fs::remove(local / "cookies.sqlite");
  EXPECT_TRUE(move_earlier_webview_data(folders).empty());
  EXPECT_EQ(read(web / "data/cookies.sqlite"), "cookies");
  EXPECT_EQ(read(web / "data/localstorage/calvex_localhost_0.localstorage"), "instanceUrl");
  EXPECT_FALSE(fs::exists(web / "moving"));
}

TEST_F(WebviewData, ANewProfileGetsTheFolderAndTheDenyPatternsCoverIt) {
  fs::remove_all(root);
  EXPECT_TRUE(move_earlier_webview_data(folders).empty());
  const auto profile = webview_data_folders(folders);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->root, local / "EBWebView");
  EXPECT_TRUE(fs::is_directory(profile->data));
  EXPECT_TRUE(fs::is_directory(profile->cache));
  EXPECT_FALSE(webview_data_folders([](std::string_view) { return std::nullopt; }));

  auto scope = PathScope::from({"$APPLOCALDATA/**", "$APPCACHE/**"}, webview_data_denied_patterns(), folders);
  ASSERT_TRUE(scope);
  for (const auto& denied : {local / "EBWebView", local / "EBWebView/data/any/thing", local / "cookies.sqlite",
                             local / "localstorage/x", cache / "hsts-storage.sqlite", cache / "WebKitCache/x"}) {
    EXPECT_FALSE(scope->is_allowed(denied)) << denied;
  }
  EXPECT_TRUE(scope->is_allowed(local / "notes.txt"));
  EXPECT_TRUE(scope->is_allowed(local / "EBWebView-notes.txt"));
}

}  // namespace
}  // namespace calvex::shell
