// Plugin commands called the way a page calls them: through the access check
// of the program's generated context, with the scopes of their grants.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/plugins/dialog/plugin.hpp"
#include "shell/plugins/fs/plugin.hpp"
#include "shell/plugins/http/base64.hpp"
#include "shell/plugins/http/plugin.hpp"
#include "shell/support/http_server.hpp"
#include "shell/support/slow_servers.hpp"
#include "shell/plugins/opener/plugin.hpp"
#include "shell/support/test_app.hpp"

namespace calvex::shell {
namespace {

using nlohmann::ordered_json;
using plugin_testing::json_of;
using plugin_testing::PluginTestApp;
using testing::CannedResponse;
using testing::ReceivedRequest;
using testing::TestHttpServer;
using Kind = InvokeResponse::Kind;

// Stands in for the system dialogs. Each call records the parent window and options, then
// completes at once with the preset choice or ok. This lets a dialog command answer during the
// call, and tests set choice or ok before calling. An empty choice is what the folder picker test
// treats as a cancel.
class FakeDialogs final : public DialogBackend {
 public:
  void open(Window* parent, const OpenDialogOptions& options,
            std::move_only_function<void(std::vector<std::string>)> done) override {
    parents.push_back(parent);
    opened.push_back(options);
    done(choice);
  }
  void message(Window* parent, const MessageDialogOptions& options,
               std::move_only_function<void(bool)> done) override {
    parents.push_back(parent);
    messages.push_back(options);
    done(ok);
  }
  // Public so tests can read what was shown and preset the next answer.
  std::vector<Window*> parents;
  std::vector<OpenDialogOptions> opened;
  std::vector<MessageDialogOptions> messages;
  std::vector<std::string> choice;
  bool ok = false;
};

// Shared record of every URL the opener's launcher was given; tests check it stays empty when a
// command must not launch.
struct Launches {
  std::vector<std::string> urls;
};

// Builds the four plugins in a fixed order: http, opener, fs with the given options, and dialog.
// The opener's launcher records each URL in launches and reports success, so no real program is
// started. The fixture keeps the shared pointers, so a test can read what the plugins did.
std::vector<std::unique_ptr<Plugin>> program_plugins(std::shared_ptr<FakeDialogs> dialogs,
                                                     std::shared_ptr<Launches> launches,
                                                     FsOptions fs = {}) {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_http_plugin());
  plugins.push_back(make_opener_plugin([launches](const std::string& url) -> std::expected<void, std::string> {
    launches->urls.push_back(url);
    return {};
  }));
  plugins.push_back(make_fs_plugin(std::move(fs)));
  plugins.push_back(make_dialog_plugin(std::move(dialogs)));
  return plugins;
}

class PluginCommands : public ::testing::Test {
 protected:
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  std::shared_ptr<Launches> launches = std::make_shared<Launches>();
  // Members are initialised in declaration order, so dialogs and launches exist before app is
  // built from them. Moving app above them would hand the plugins empty pointers.
  PluginTestApp app{program_plugins(dialogs, launches)};

  // Checks the kind, printing the raw JSON if it differs, then compares the parsed payload with
  // text. A JSON string reply therefore matches plain text without its quotes.
  void expect_text(const InvokeResponse& response, Kind kind, const std::string& text) {
    EXPECT_EQ(response.kind, kind) << response.json;
    EXPECT_EQ(json_of(response), text);
  }
};

// Each command here is refused with the exact ACL text, even with url and label supplied, so the
// refusal does not come from missing arguments. Both recorders staying empty shows none of them
// reached a plugin.
TEST_F(PluginCommands, WhatTheCapabilityDoesNotGrantNeverReachesAPlugin) {
  const char* refused[] = {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
                           "plugin:opener|open_path", "plugin:window|set_title",
                           "plugin:window|maximize", "plugin:fs|write_text_file", "plugin:app|exit"};
  for (const char* command : refused) {
    expect_text(app.call(command, {{"url", "https://example.com/"}, {"label", "main"}}), Kind::refused,
                std::string("Command ") + command + " not allowed by ACL");
  }
  EXPECT_TRUE(launches->urls.empty());
  EXPECT_TRUE(app.window().operations.empty());
}

// The same kind of window command that a local page may call is refused when the caller's origin
// is a remote page.
TEST_F(PluginCommands, ARemotePageGetsNoPluginCommand) {
  const auto response = app.call("plugin:window|close", {{"label", "main"}},
                                 CallerOrigin::remote("http://127.0.0.1:3000/"));
  expect_text(response, Kind::refused, "Command plugin:window|close not allowed by ACL");
  EXPECT_TRUE(app.window().operations.empty());
}

// Each button command resolves to null, and the fake window records operations in call order. The
// single toggle_maximize makes is_maximized true; internal_toggle_maximize then flips it back to
// false.
TEST_F(PluginCommands, WindowButtonsAndDragReachTheWindow) {
  for (const char* command : {"minimize", "toggle_maximize", "close", "start_dragging"}) {
    const auto response = app.call(std::string("plugin:window|") + command, {{"label", "main"}});
    EXPECT_EQ(response.kind, Kind::resolved) << command << ": " << response.json;
    EXPECT_EQ(response.json, "null");
  }
  EXPECT_THAT(app.window().operations,
              ::testing::ElementsAre("minimize", "toggle_maximize", "close", "start_dragging"));
  EXPECT_EQ(app.call("plugin:window|is_maximized", {{"label", "main"}}).json, "true");
  EXPECT_EQ(app.call("plugin:window|internal_toggle_maximize", {{"label", "main"}}).json, "null");
  EXPECT_EQ(app.call("plugin:window|is_maximized", {{"label", "main"}}).json, "false");
  EXPECT_EQ(json_of(app.call("plugin:window|title", {{"label", "main"}})), "Calvex Desktop");
  EXPECT_EQ(app.call("plugin:window|get_all_windows").json, R"(["main"])");
}

TEST_F(PluginCommands, WindowCommandErrors) {
  // An unknown label is rejected before any backend call.
  expect_text(app.call("plugin:window|minimize", {{"label", "other"}}), Kind::rejected, "window not found");
  // A failing drag forwards the backend's text unchanged as the rejection.
  app.window().drag_result = std::unexpected(std::string("the pointer button is no longer held"));
  expect_text(app.call("plugin:window|start_dragging", {{"label", "main"}}), Kind::rejected,
              "the pointer button is no longer held");
  // Without window_facts set, a size query is rejected with a text naming the command. This
  // differs from a command that is granted but not implemented, which answers not_found.
  expect_text(app.call("plugin:window|inner_size", {{"label", "main"}}), Kind::rejected,
              "the window backend cannot answer plugin:window|inner_size");
  // A granted command this layer does not implement.
  expect_text(app.call("plugin:window|activity_name", {{"label", "main"}}), Kind::not_found,
              "Command plugin:window|activity_name not found");
}

// Every query reads the WindowFacts preset on the fake window, and the replies use camelCase keys
// such as workArea.
TEST_F(PluginCommands, WindowQueriesAnswerFromTheBackendsFacts) {
  WindowFacts facts;
  facts.minimized = true;
  facts.inner_size = {2880, 1800};
  facts.outer_position = {-4, 10};
  facts.scale_factor = 2;
  facts.theme = "dark";
  MonitorFacts left{"left", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1};
  // The right monitor has no name and starts at x=1920, directly beside the 1920-wide left one.
  MonitorFacts right{std::nullopt, {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1400}, 1.5};
  facts.monitors = {left, right};
  facts.primary_monitor = left;
  app.window().window_facts = facts;

  auto query = [&](const char* command, ordered_json args = {{"label", "main"}}) {
    const auto response = app.call(std::string("plugin:window|") + command, std::move(args));
    EXPECT_EQ(response.kind, Kind::resolved) << command << ": " << response.json;
    return json_of(response);
  };
  EXPECT_EQ(query("is_minimized"), true);
  EXPECT_EQ(query("inner_size"), ordered_json({{"width", 2880}, {"height", 1800}}));
  EXPECT_EQ(query("outer_position"), ordered_json({{"x", -4}, {"y", 10}}));
  EXPECT_EQ(query("scale_factor"), 2.0);
  EXPECT_EQ(query("theme"), "dark");
  // No current monitor is set in facts, so the answer is JSON null.
  EXPECT_EQ(query("current_monitor"), nullptr);
  EXPECT_EQ(query("primary_monitor")["name"], "left");
  EXPECT_EQ(query("available_monitors").size(), 2u);
  // x=2000 lies in the right monitor, which spans x 1920 to 4480. Its null name and 2560x1400 work
  // area come back as expected.
  const auto at = query("monitor_from_point", {{"label", "main"}, {"x", 2000}, {"y", 100}});
  EXPECT_EQ(at["name"], nullptr);
  EXPECT_EQ(at["workArea"]["size"], ordered_json({{"width", 2560}, {"height", 1400}}));
  // x=-1 is left of every monitor, so no monitor matches and the reply is null.
  EXPECT_EQ(query("monitor_from_point", {{"label", "main"}, {"x", -1}, {"y", 0}}), nullptr);
}

// Name, version and identifier come from the test app's configuration, not from the window.
TEST_F(PluginCommands, AppIdentityComesFromTheConfiguration) {
  EXPECT_EQ(json_of(app.call("plugin:app|name")), "Calvex Desktop");
  EXPECT_EQ(json_of(app.call("plugin:app|version")), "1.1.0");
  EXPECT_EQ(json_of(app.call("plugin:app|identifier")), "app.calvex.desktop");
}

// Picker options travel nested under "options" and reach the backend field by field, with the
// app's window as parent.
TEST_F(PluginCommands, FolderPickerPassesItsOptionsAndAnswersNullOnCancel) {
  const ordered_json options = {{"options",
                                 {{"directory", true},
                                  {"multiple", false},
                                  {"title", "Installationsordner wählen"},
                                  {"defaultPath", "C:\\Program Files\\Calvex"}}}};
  // choice is still empty here, so the picker resolves to null.
  const auto cancelled = app.call("plugin:dialog|open", options);
  EXPECT_EQ(cancelled.kind, Kind::resolved);
  EXPECT_EQ(cancelled.json, "null");
  ASSERT_EQ(dialogs->opened.size(), 1u);
  EXPECT_EQ(dialogs->opened[0], (OpenDialogOptions{true, false, "Installationsordner wählen",
                                                   "C:\\Program Files\\Calvex"}));
  EXPECT_EQ(dialogs->parents[0], &app.window());

  dialogs->choice = {"/home/user/Apps"};
  EXPECT_EQ(json_of(app.call("plugin:dialog|open", options)), "/home/user/Apps");
  // With multiple set, several picked paths come back as a JSON array; a single pick came back as
  // a plain string.
  dialogs->choice = {"/a", "/b"};
  EXPECT_EQ(json_of(app.call("plugin:dialog|open", {{"options", {{"multiple", true}}}})),
            ordered_json({"/a", "/b"}));

  // A non-boolean field is rejected with a text naming both the argument and the command.
  expect_text(app.call("plugin:dialog|open", {{"options", {{"directory", "yes"}}}}), Kind::rejected,
              "invalid args `options` for command `plugin:dialog|open`: directory must be a boolean");
}

// The kind and buttons strings map to their enums, and a missing title stays an empty optional.
TEST_F(PluginCommands, MessageAnswersTheChoice) {
  dialogs->ok = true;
  const auto chosen = app.call("plugin:dialog|message",
                               {{"message", "Wirklich trennen?"}, {"kind", "warning"}, {"buttons", "OkCancel"}});
  EXPECT_EQ(chosen.json, "true");
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].message, "Wirklich trennen?");
  EXPECT_EQ(dialogs->messages[0].kind, MessageDialogOptions::Kind::warning);
  EXPECT_EQ(dialogs->messages[0].buttons, MessageDialogOptions::Buttons::ok_cancel);
  EXPECT_FALSE(dialogs->messages[0].title);

  // An unknown kind is rejected with a text listing the accepted variants.
  expect_text(app.call("plugin:dialog|message", {{"message", "x"}, {"kind", "fatal"}}), Kind::rejected,
              "invalid args `kind` for command `plugin:dialog|message`: unknown variant `fatal`, "
              "expected one of `info`, `warning`, `error`");
  // An empty argument object is rejected for the missing required message key.
  expect_text(app.call("plugin:dialog|message", ordered_json::object()), Kind::rejected,
              "invalid args `message` for command `plugin:dialog|message`: command "
              "plugin:dialog|message missing required key message");
}

// Builds a GET request config: headers as an array of [name, value] pairs, and data null for no
// body.
ordered_json fetch_args(const std::string& url) {
  return {{"clientConfig",
           {{"method", "GET"},
            {"url", url},
            {"headers", ordered_json::array({ordered_json::array({"user-agent", "Calvex-Desktop/1.0"})})},
            {"data", nullptr}}}};
}

// Walks the three-step protocol. fetch returns a resource id, and fetch_send with that id returns
// status, URL, headers and a second id for the body. fetch_read_body with the second id returns
// the body base64-encoded.
TEST_F(PluginCommands, FetchSendReadBodyRoundTrip) {
  TestHttpServer server([](const ReceivedRequest&) {
    return CannedResponse{200, "OK", {{"Content-Type", "application/json"}}, R"({"ok":true})"};
  });
  const auto rid = app.call("plugin:http|fetch", fetch_args(server.url("/api/health")));
  ASSERT_EQ(rid.kind, Kind::resolved) << rid.json;
  const auto sent = app.call("plugin:http|fetch_send", {{"rid", json_of(rid)}});
  ASSERT_EQ(sent.kind, Kind::resolved) << sent.json;
  const auto answer = json_of(sent);
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(answer["statusText"], "OK");
  EXPECT_EQ(answer["url"], server.url("/api/health"));
  EXPECT_THAT(answer["headers"], ::testing::Contains(ordered_json({"Content-Type", "application/json"})));

  const auto body = app.call("plugin:http|fetch_read_body", {{"rid", answer["rid"]}});
  EXPECT_EQ(json_of(body), ordered_json({{"base64", "eyJvayI6dHJ1ZX0="}}));
  // The body was freed by reading it.
  expect_text(app.call("plugin:http|fetch_read_body", {{"rid", answer["rid"]}}), Kind::rejected,
              "invalid resource id");
  // The user-agent header set in fetch_args reaches the server.
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), "Calvex-Desktop/1.0");
}

// 3u << 20 is 3145728 bytes. The i * 7 % 251 pattern puts zero and non-text bytes throughout, so
// any truncation or text conversion would change the result. EXPECT_TRUE on == keeps a failure
// from printing two multi-megabyte strings.
TEST_F(PluginCommands, LargeBodyIsReadBackWhole) {
  std::string large(3u << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  TestHttpServer server([&](const ReceivedRequest&) { return CannedResponse{200, "OK", {}, large}; });
  const auto rid = json_of(app.call("plugin:http|fetch", fetch_args(server.url("/large"))));
  const auto answer = json_of(app.call("plugin:http|fetch_send", {{"rid", rid}}));
  const auto body = app.call("plugin:http|fetch_read_body", {{"rid", answer["rid"]}});
  ASSERT_EQ(body.kind, Kind::resolved);
  EXPECT_TRUE(json_of(body)["base64"] == base64_encode(std::vector<std::uint8_t>(large.begin(), large.end())));
}

// Opens 64 fetches to a server that accepts connections and never answers. It then waits until all
// 64 are accepted, so every transfer is in flight before the checks run.
TEST_F(PluginCommands, TransfersThatHangLeaveTheBlockingPoolAndEachOtherFree) {
  testing::SilentServer silent;
  std::vector<ordered_json> hanging;
  for (int i = 0; i < 64; ++i) {
    const auto rid = app.call("plugin:http|fetch", fetch_args(silent.url("/never")));
    ASSERT_EQ(rid.kind, Kind::resolved) << rid.json;
    hanging.push_back(json_of(rid));
  }
  app.wait_for([&] { return silent.accepted() == 64; });
  ASSERT_EQ(silent.accepted(), 64);

  // A command that runs on the blocking pool is answered, and so is another request.
  const auto missing = (std::filesystem::temp_directory_path() / "calvex-missing" / "x").string();
  // The expected answer is the scope refusal for a path that does not exist, and it shows a
  // blocking-pool command still gets a reply.
  expect_text(app.call("plugin:fs|exists", {{"path", missing}}), Kind::rejected, "forbidden path: " + missing);
  TestHttpServer server([](const ReceivedRequest&) { return CannedResponse{200, "OK", {}, "answer"}; });
  const auto rid = json_of(app.call("plugin:http|fetch", fetch_args(server.url("/"))));
  const auto answer = json_of(app.call("plugin:http|fetch_send", {{"rid", rid}}));
  EXPECT_EQ(json_of(app.call("plugin:http|fetch_read_body", {{"rid", answer["rid"]}})),
            ordered_json({{"base64", "YW5zd2Vy"}}));

  // Every hanging transfer can still be cancelled, and each cancel resolves to null.
  for (const auto& rid : hanging) EXPECT_EQ(app.call("plugin:http|fetch_cancel", {{"rid", rid}}).json, "null");
}

TEST_F(PluginCommands, FetchOutsideTheGrantedScopeIsRefusedWithTheAddress) {
  TestHttpServer server([](const ReceivedRequest&) { return CannedResponse{}; }, "127.0.0.2");
  const auto url = server.url("/api/health");
  expect_text(app.call("plugin:http|fetch", fetch_args(url)), Kind::rejected,
              "url not allowed on the configured scope: " + url);
  EXPECT_EQ(server.connections(), 0);
}

// The stalling server keeps the request open. Waiting until it has arrived ensures the cancel hits
// a transfer in flight. Afterwards the id is gone, so fetch_send with it is rejected, as is a body
// cancel with an unknown id.
TEST_F(PluginCommands, CancellingAFetchRejectsItsSendAndFreesTheId) {
  TestHttpServer server([](const ReceivedRequest&) {
    CannedResponse stalled;
    stalled.stall = true;
    return stalled;
  });
  const auto rid = json_of(app.call("plugin:http|fetch", fetch_args(server.url("/slow"))));
  app.wait_for([&] { return !server.requests().empty(); });
  EXPECT_EQ(app.call("plugin:http|fetch_cancel", {{"rid", rid}}).json, "null");
  expect_text(app.call("plugin:http|fetch_send", {{"rid", rid}}), Kind::rejected, "invalid resource id");
  expect_text(app.call("plugin:http|fetch_cancel_body", {{"rid", 99999}}), Kind::rejected,
              "invalid resource id");
}

}  // namespace
}  // namespace calvex::shell
