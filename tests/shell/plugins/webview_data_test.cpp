// The web view's data moves from the earlier layout (straight in the
// application's data and cache folders) into its one folder, once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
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

// The cache on another file system (tmpfs) than the data: its entries are
// copied, never renamed, and a copy killed halfway must not pass for the entry.
class WebviewDataAcrossFileSystems : public WebviewData {
 protected:
  void SetUp() override {
    struct stat here {}, there {};
    if (::stat("/dev/shm", &there) != 0 || ::stat(root.c_str(), &here) != 0 || here.st_dev == there.st_dev) {
      GTEST_SKIP() << "no second file system at /dev/shm";
    }
    other = std::make_unique<platform::testing::ScratchFolder>("/dev/shm");
    const fs::path moved = other->path() / "cache/app";
    fs::create_directories(moved.parent_path());
    fs::copy(cache, moved, fs::copy_options::recursive);
    fs::remove_all(cache);
    cache = moved;
    for (int i = 0; i < 50; ++i) write(cache / "WebKitCache/Version 17/Records" / std::to_string(i), std::to_string(i));
  }
  void expect_every_cache_entry_moved() {
    const fs::path web = local / "EBWebView/cache";
    EXPECT_EQ(read(web / "hsts-storage.sqlite"), "hsts");
    EXPECT_EQ(read(web / "WebKitCache/Version 17/salt"), "salt");
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(read(web / "WebKitCache/Version 17/Records" / std::to_string(i)), std::to_string(i)) << i;
    }
    for (const auto& gone : {cache / "hsts-storage.sqlite", cache / "WebKitCache", local / "EBWebView/moving"}) {
      EXPECT_FALSE(fs::exists(gone)) << gone;
    }
    EXPECT_EQ(read(cache / "thumbnails/a.png"), "png");
  }
  std::unique_ptr<platform::testing::ScratchFolder> other;
};

TEST_F(WebviewDataAcrossFileSystems, MovesEveryEntry) {
  EXPECT_TRUE(move_earlier_webview_data(folders).empty());
  expect_every_cache_entry_moved();
  EXPECT_EQ(read(local / "EBWebView/data/cookies.sqlite"), "cookies");
}

TEST_F(WebviewDataAcrossFileSystems, ACopyKilledHalfwayIsStartedAfresh) {
  // The last start was killed while it copied the engine's cache: part of it
  // lies in the gathering folder, the original is whole.
  const fs::path moving = local / "EBWebView/moving/cache";
  write(moving / "WebKitCache.partial/Version 17/salt", "salt");
  write(moving / "WebKitCache.partial/Version 17/Records/0", "0");
  EXPECT_TRUE(move_earlier_webview_data(folders).empty());
  expect_every_cache_entry_moved();
  EXPECT_FALSE(fs::exists(local / "EBWebView/cache/WebKitCache.partial"));
}

TEST_F(WebviewDataAcrossFileSystems, AnOriginalLeftAfterACompleteCopyIsOnlyRemoved) {
  // Killed while removing the original after the copy was put in place.
  const fs::path moving = local / "EBWebView/moving/cache";
  fs::create_directories(moving);
  fs::copy(cache / "WebKitCache", moving / "WebKitCache", fs::copy_options::recursive);
  fs::remove_all(cache / "WebKitCache/Version 17/Records");
  EXPECT_TRUE(move_earlier_webview_data(folders).empty());
  expect_every_cache_entry_moved();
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
