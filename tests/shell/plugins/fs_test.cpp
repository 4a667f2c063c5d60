// The file-system plugin through the access check: the application folders
// are readable, everything else (and what only looks like it is inside) is not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "platform/posix_support.hpp"
#include "shell/core/app_core.hpp"
#include "shell/plugins/fs/lines.hpp"
#include "shell/plugins/fs/plugin.hpp"
#include "shell/support/test_app.hpp"

namespace calvex::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using plugin_testing::json_of;
using plugin_testing::PluginTestApp;
using Kind = InvokeResponse::Kind;
using platform::testing::ScratchFolder;
constexpr auto write = platform::testing::write_text;

class FsPlugin : public ::testing::Test {
 protected:
  FsPlugin() {
    UserFolders folders;
    folders.home = root / "home";
    folders.config = root / "home/.config";
    folders.data = root / "home/.local/share";
    folders.local_data = folders.data;
    folders.cache = root / "home/.cache";
    config = *folders.config / "app.calvex.desktop";
    data = *folders.data / "app.calvex.desktop";
    cache = *folders.cache / "app.calvex.desktop";

    write(data / "notes.txt", "Hallo\r\nWelt\n");
    write(config / "settings.json", R"({"a":1})");
    write(data / "logs/app.log", "log");
    write(root / "outside.txt", "secret");
    write(*folders.data / "app.calvex.desktop.evil/x.txt", "sibling");
    write(data / "EBWebView/Default/Cookies", "web view");
    write(data / "cookies.sqlite", "web view");
    write(data / "localstorage/calvex_localhost_0.localstorage", "web view");
    write(cache / "WebKitCache/Version 16/Records/x", "web view");
    write(cache / "hsts-storage.sqlite", "web view");
    write(data / "EBWebView/data/cookies.sqlite", "web view");
    write(data / "EBWebView/cache/a-file-of-a-later-engine", "web view");
    write(root / "etc/hostname", "secret");
    fs::create_symlink(root / "outside.txt", data / "link.txt");
    fs::create_symlink(root, data / "up");
    fs::create_symlink(root / "etc", data / "etc-link");
    fs::create_symlink(data / "EBWebView/data", cache / "data-link");
    fs::create_symlink("notes.txt", data / "notes-link");
    fs::create_symlink("loop", data / "loop");

    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(make_fs_plugin(FsOptions{base_folder_resolver(folders, "app.calvex.desktop")}));
    app.emplace(std::move(plugins));
  }
  InvokeResponse read_text(const fs::path& path) {
    return app->call("plugin:fs|read_text_file", {{"path", path.string()}});
  }

  ScratchFolder scratch;
  const fs::path root = scratch.path();
  fs::path config, data, cache;
  std::optional<PluginTestApp> app;
};

TEST_F(FsPlugin, ReadsInsideTheApplicationFolders) {
  EXPECT_EQ(json_of(read_text(data / "notes.txt")), "Hallo\r\nWelt\n");
  EXPECT_EQ(json_of(read_text(config / "settings.json")), R"({"a":1})");
  EXPECT_EQ(json_of(read_text(data / "logs/app.log")), "log");
  // A file's contents travel as bytes, not as a JSON array of numbers.
  const auto file = app->call("plugin:fs|read_file", {{"path", (config / "settings.json").string()}});
  EXPECT_EQ(file.kind, Kind::resolved);
  EXPECT_TRUE(file.bytes);
  EXPECT_EQ(file.json, R"({"a":1})");
  // A detour that stays inside is fine.
  EXPECT_EQ(json_of(read_text(data / "logs/../notes.txt")), "Hallo\r\nWelt\n");
}

TEST_F(FsPlugin, RefusesEveryPathThatEndsUpOutsideOrInTheWebViewsData) {
  const fs::path refused[] = {
      root / "outside.txt",
      data / "../../../../outside.txt",            // ".." out of the folder
      data / "link.txt",                           // a link that points out
      data / "up/outside.txt",                     // a linked folder that points out
      data.parent_path() / "app.calvex.desktop.evil/x.txt",  // the name is only a prefix
      fs::path("notes.txt"),                       // relative
      data / "EBWebView/Default/Cookies",          // the web view's data, denied by the scope
      data / "cookies.sqlite",                     // ... and this backend's profile
      data / "localstorage/calvex_localhost_0.localstorage",
      cache / "WebKitCache/Version 16/Records/x",
  };
  for (const auto& path : refused) {
    const auto response = read_text(path);
    EXPECT_EQ(response.kind, Kind::rejected) << path;
    EXPECT_EQ(json_of(response), "forbidden path: " + path.string());
  }
}

TEST_F(FsPlugin, OtherReadCommands) {
  EXPECT_EQ(app->call("plugin:fs|exists", {{"path", (data / "notes.txt").string()}}).json, "true");
  EXPECT_EQ(app->call("plugin:fs|exists", {{"path", (data / "missing").string()}}).json, "false");
  EXPECT_EQ(json_of(app->call("plugin:fs|exists", {{"path", (root / "outside.txt").string()}})),
            "forbidden path: " + (root / "outside.txt").string());

  auto listing = json_of(app->call("plugin:fs|read_dir", {{"path", (data / "logs").string()}}));
  EXPECT_EQ(listing, ordered_json::parse(
                         R"([{"name":"app.log","isDirectory":false,"isFile":true,"isSymlink":false}])"));

  const auto rid = json_of(app->call("plugin:fs|read_text_file_lines", {{"path", (data / "notes.txt").string()}}));
  auto next = [&] { return json_of(app->call("plugin:fs|read_text_file_lines_next", {{"rid", rid}})); };
  EXPECT_EQ(next(), ordered_json({"Hallo", false}));
  EXPECT_EQ(next(), ordered_json({"Welt", false}));
  EXPECT_EQ(next(), ordered_json({nullptr, true}));
  EXPECT_EQ(json_of(app->call("plugin:fs|read_text_file_lines_next", {{"rid", rid}})), "invalid resource id");
}

// Line readers are bounded per program and belong to the page that opened
// them: when it reloads they close, and the next page starts afresh.
TEST_F(FsPlugin, LineReadersEndWithTheirPage) {
  const ordered_json notes = {{"path", (data / "notes.txt").string()}};
  std::vector<ordered_json> rids;
  for (int i = 0; i < 64; ++i) {
    const auto opened = app->call("plugin:fs|read_text_file_lines", notes);
    ASSERT_EQ(opened.kind, Kind::resolved) << i << ": " << opened.json;
    rids.push_back(json_of(opened));
  }
  EXPECT_EQ(json_of(app->call("plugin:fs|read_text_file_lines", notes)), "too many open line readers");

  app->handle().core().page_gone("main");  // the page reloaded
  EXPECT_EQ(json_of(app->call("plugin:fs|read_text_file_lines_next", {{"rid", rids[0]}})), "invalid resource id");
  const auto reopened = app->call("plugin:fs|read_text_file_lines", notes);
  ASSERT_EQ(reopened.kind, Kind::resolved) << reopened.json;
  EXPECT_EQ(json_of(app->call("plugin:fs|read_text_file_lines_next", {{"rid", json_of(reopened)}})),
            ordered_json({"Hallo", false}));
}

TEST(FsLineReaders, OnlyTheOwningPageReachesAReader) {
  ScratchFolder scratch;
  write(scratch.path() / "a.txt", "eins\nzwei\n");
  LineReaders readers(2);
  auto open = [&] { return platform::posix::UniqueFd(::open((scratch.path() / "a.txt").c_str(), O_RDONLY)); };
  const auto mine = readers.open("main", open()).value();
  const auto theirs = readers.open("second", open()).value();
  EXPECT_EQ(readers.open("main", open()).error(), "too many open line readers");
  EXPECT_EQ(readers.next("second", mine).error(), "invalid resource id");
  EXPECT_EQ(readers.next("main", mine).value(), "eins");
  readers.release("second");
  EXPECT_EQ(readers.next("second", theirs).error(), "invalid resource id");
  EXPECT_EQ(readers.next("main", mine).value(), "zwei") << "another page's end leaves this one's readers";
  EXPECT_TRUE(readers.open("main", open()));
  readers.release("main");
  EXPECT_EQ(readers.open("main", open(), [] { return false; }).error(), page_gone_text)
      << "a file opened for a page that has gone since is not kept for the next";
  EXPECT_TRUE(readers.open("main", open(), [] { return true; }));
}

TEST_F(FsPlugin, MkdirOnlyInsideAndWritesAreNotGranted) {
  EXPECT_EQ(app->call("plugin:fs|mkdir", {{"path", (cache / "a/b").string()}, {"options", {{"recursive", true}}}}).json,
            "null");
  EXPECT_TRUE(fs::is_directory(cache / "a/b"));
  EXPECT_EQ(json_of(app->call("plugin:fs|mkdir", {{"path", (root / "made").string()}})),
            "forbidden path: " + (root / "made").string());
  EXPECT_FALSE(fs::exists(root / "made"));
  EXPECT_EQ(app->call("plugin:fs|write_text_file", {{"path", (data / "x").string()}}).kind, Kind::refused);
}

// Every read command goes through the same resolution: a detour through a
// missing folder, a link, a loop or the web view's folder is refused alike.
TEST_F(FsPlugin, EveryReadCommandRefusesTheWalkArounds) {
  const fs::path refused[] = {
      data / "etc-link/hostname",
      data / "nonexistent/../etc-link/hostname",
      cache / "nope/../data-link/cookies.sqlite",
      data / "loop",
      data / "EBWebView",  // the web view's folder itself, not only what lies below
      data / "EBWebView/data/cookies.sqlite",
      data / "EBWebView/cache/a-file-of-a-later-engine",
      data / "EBWebView/nothing-yet",
      cache / "hsts-storage.sqlite",  // where an earlier layout kept it
  };
  for (const auto& path : refused) {
    for (const auto* command : {"plugin:fs|read_text_file", "plugin:fs|read_file", "plugin:fs|read_text_file_lines",
                                "plugin:fs|read_dir", "plugin:fs|exists", "plugin:fs|mkdir"}) {
      const auto response = app->call(command, {{"path", path.string()}});
      EXPECT_EQ(response.kind, Kind::rejected) << command << ' ' << path;
      EXPECT_EQ(json_of(response), "forbidden path: " + path.string()) << command;
    }
  }
  // A link in the last component that stays inside reads its target.
  EXPECT_EQ(json_of(read_text(data / "notes-link")), "Hallo\r\nWelt\n");
}

TEST_F(FsPlugin, ListingsDoNotFollowLinks) {
  auto listing = json_of(app->call("plugin:fs|read_dir", {{"path", data.string()}}));
  std::map<std::string, ordered_json> by_name;
  for (const auto& entry : listing) by_name[entry["name"].get<std::string>()] = entry;
  EXPECT_EQ(by_name["up"], ordered_json::parse(R"({"name":"up","isDirectory":false,"isFile":false,"isSymlink":true})"));
  EXPECT_EQ(by_name["logs"]["isDirectory"], true);
  EXPECT_EQ(by_name["notes.txt"]["isFile"], true);
}

TEST_F(FsPlugin, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkfifo((data / "pipe").c_str(), 0600), 0);
  // No writer ever comes: the read must not wait for one.
  EXPECT_EQ(json_of(read_text(data / "pipe")),
            "failed to open file at path: " + (data / "pipe").string() + " with error: Operation not supported");
  EXPECT_EQ(json_of(read_text(data / "logs")),
            "failed to open file at path: " + (data / "logs").string() + " with error: Is a directory");
}

TEST(FsFolders, ApplicationFoldersHangOffTheUserFolders) {
  UserFolders folders;
  folders.config = "/home/u/.config";
  folders.data = "/home/u/.local/share";
  folders.local_data = folders.data;
  folders.cache = "/home/u/.cache";
  const auto resolve = base_folder_resolver(folders, "app.calvex.desktop");
  EXPECT_EQ(resolve("APPCONFIG"), fs::path("/home/u/.config/app.calvex.desktop"));
  EXPECT_EQ(resolve("APPDATA"), fs::path("/home/u/.local/share/app.calvex.desktop"));
  EXPECT_EQ(resolve("APPLOCALDATA"), fs::path("/home/u/.local/share/app.calvex.desktop"));
  EXPECT_EQ(resolve("APPCACHE"), fs::path("/home/u/.cache/app.calvex.desktop"));
  EXPECT_EQ(resolve("APPLOG"), fs::path("/home/u/.local/share/app.calvex.desktop/logs"));
  EXPECT_EQ(resolve("VIDEO"), std::nullopt);
  // An identifier that is no folder name gives no application folder at all.
  EXPECT_EQ(base_folder_resolver(folders, "../x")("APPDATA"), std::nullopt);
}

TEST(FsFolders, TheEnvironmentsFoldersFollowTheIdentifier) {
  const auto folders = base_folder_resolver(UserFolders::from_environment(), "app.calvex.desktop");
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
  EXPECT_FALSE(base_folder_resolver(UserFolders::from_environment(), "../escape")("APPDATA"));
}

}  // namespace
}  // namespace calvex::shell
