// Host-to-page events: listeners per web view, and a delivery script whose
// only variable part is a JSON string literal, so a payload can never be code.
#include <gtest/gtest.h>

#include "shell/support/fake_runtime.hpp"
#include "shell/support/context_generated.hpp"
#include "shell/core/app_core.hpp"
#include "shell/core/event_bus.hpp"
#include "shell/ipc/endpoint.hpp"

namespace calvex::shell {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view prefix =
    "(function(m){var b=window.__CALVEX_INTERNALS__;if(!b)return;"
    "for(var i=0;i<m.length;i++)b.deliverEvent(m[i]);})(JSON.parse(";
constexpr std::string_view suffix = "));";

// The messages the page will parse out of a delivery script.
ordered_json messages_of(const std::string& script) {
  EXPECT_TRUE(script.starts_with(prefix)) << script;
  EXPECT_TRUE(script.ends_with(suffix)) << script;
  const std::string literal =
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  for (unsigned char c : literal) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "literal must be printable ASCII";
  }
  const auto text = ordered_json::parse(literal);  // one JSON string, nothing else
  EXPECT_TRUE(text.is_string());
  return ordered_json::parse(text.get<std::string>());
}

TEST(EventDelivery, PayloadArrivesAsDataWhateverItHolds) {
  const ordered_json payloads[] = {
      ordered_json::parse(R"({"ready":true,"instanceUrl":"","managedByApp":false,)"
                          R"("message":"Thin client bereit — Instanz verbinden.","error":null})"),
      "\"); alert(1); (\"",
      "</script><script>alert(1)</script>",
      "line\u2028separator\u2029and \\ backslash ' quote",
      ordered_json::array({1, nullptr, "Lokales ERP wird gestartet…"}),
  };
  for (const auto& payload : payloads) {
    SCOPED_TRACE(payload.dump());
    const auto messages = messages_of(event_delivery_script("erp-boot", {3, 8}, payload));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], ordered_json({{"event", "erp-boot"}, {"id", 3}, {"payload", payload}}));
    EXPECT_EQ(messages[1]["id"], 8);
  }
}

TEST(EventDelivery, EventNamesAreRestricted) {
  for (const char* name : {"erp-boot", "a/b:c_d", "X9"}) EXPECT_TRUE(is_valid_event_name(name)) << name;
  for (const char* name : {"", "erp boot", "a'b", "é", "a\"b"}) EXPECT_FALSE(is_valid_event_name(name)) << name;
}

TEST(EventBus, DeliversToListeningWebViewsOnly) {
  EventBus bus;
  const auto a = bus.listen("main", "erp-boot", 1).value();
  const auto b = bus.listen("main", "erp-boot", 2).value();
  const auto other = bus.listen("second", "other-event", 1).value();
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);

  auto deliveries = bus.deliveries("erp-boot", 1);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].webview_label, "main");
  EXPECT_EQ(messages_of(deliveries[0].script).size(), 2u);

  EXPECT_TRUE(bus.unlisten("main", "erp-boot", a));
  EXPECT_FALSE(bus.unlisten("main", "erp-boot", a));
  EXPECT_FALSE(bus.unlisten("main", "other-event", other)) << "a listener of another web view";
  EXPECT_EQ(messages_of(bus.deliveries("erp-boot", 1)[0].script).size(), 1u);

  bus.forget_webview("main");  // the page reloaded
  EXPECT_TRUE(bus.deliveries("erp-boot", 1).empty());
}

TEST(EventBus, EachPageHoldsABoundedNumberOfListeners) {
  EventBus bus;
  for (std::size_t i = 0; i < max_listeners_per_page; ++i) ASSERT_TRUE(bus.listen("main", "e", i));
  const auto refused = bus.listen("main", "e", 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "too many event listeners on this page (at most 1024)");
  EXPECT_TRUE(bus.listen("second", "e", 0)) << "another page has its own allowance";
  bus.forget_webview("main");
  EXPECT_TRUE(bus.listen("main", "e", 0)) << "a reloaded page starts afresh";
}

struct EventApp {
  EventApp() : app(default_builder().build(testing::app_context(), testing::fake_factory(runtime)).value()) {}

  IpcResponse call(const std::string& path, const std::string& body) {
    IpcResponse out;
    handle_ipc_request(app.handle(),
                       {"POST", path, std::string(app_origin), "application/json",
                        std::vector<std::uint8_t>(body.begin(), body.end()), "main", "main"},
                       [&](IpcResponse r) { out = std::move(r); });
    return out;
  }

  std::shared_ptr<testing::FakeRuntime> runtime = std::make_shared<testing::FakeRuntime>();
  App app;
};

TEST(EventPlugin, ListenFromThePageThenEmitFromAnyThread) {
  EventApp h;
  const auto listened =
      h.call("/plugin%3Aevent%7Clisten", R"({"event":"erp-boot","target":{"kind":"Any"},"handler":4})");
  ASSERT_EQ(listened.status, 200) << listened.body;
  const auto id = ordered_json::parse(listened.body).get<std::uint32_t>();

  std::thread boot([&] { ASSERT_TRUE(h.app.handle().emit("erp-boot", R"({"ready":false})")); });
  boot.join();
  EXPECT_TRUE(h.runtime->scripts.empty()) << "delivery waits for the main loop";
  h.runtime->drain();
  ASSERT_EQ(h.runtime->scripts.size(), 1u);
  EXPECT_EQ(h.runtime->scripts[0].first, "main");
  EXPECT_EQ(messages_of(h.runtime->scripts[0].second),
            ordered_json::parse(R"([{"event":"erp-boot","id":)" + std::to_string(id) +
                                R"(,"payload":{"ready":false}}])"));

  const auto unlistened =
      h.call("/plugin%3Aevent%7Cunlisten", R"({"event":"erp-boot","eventId":)" + std::to_string(id) + "}");
  EXPECT_EQ(unlistened.status, 200);
  ASSERT_TRUE(h.app.handle().emit("erp-boot", "{}"));
  h.runtime->drain();
  EXPECT_EQ(h.runtime->scripts.size(), 1u);
}

TEST(EventPlugin, RejectsBadListenCallsAndBadEmissions) {
  EventApp h;
  EXPECT_EQ(h.call("/plugin%3Aevent%7Clisten", R"({"event":"bad name","handler":1})").body,
            "\"invalid event name `bad name`: only alphanumeric characters, `-`, `/`, `:` and `_` "
            "are allowed\"");
  EXPECT_EQ(h.call("/plugin%3Aevent%7Clisten", R"({"event":"erp-boot"})").status, 400);
  EXPECT_FALSE(h.app.handle().emit("no spaces", "{}"));
  EXPECT_FALSE(h.app.handle().emit("erp-boot", "{not json"));
}

TEST(EventPlugin, PagesEmitToAllOrToOneLabelledWebView) {
  EventApp h;
  ASSERT_EQ(h.call("/plugin%3Aevent%7Clisten", R"({"event":"note","target":{"kind":"Any"},"handler":1})")
                .status,
            200);
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    int status;
    std::size_t delivered;
  };
  const Case cases[] = {
      {"emit with payload", "/plugin%3Aevent%7Cemit", R"({"event":"note","payload":{"n":1}})", 200, 1},
      {"emit without payload", "/plugin%3Aevent%7Cemit", R"({"event":"note"})", 200, 1},
      {"emit of another event", "/plugin%3Aevent%7Cemit", R"({"event":"other"})", 200, 0},
      {"emit_to any", "/plugin%3Aevent%7Cemit_to", R"({"target":{"kind":"Any"},"event":"note"})", 200, 1},
      {"emit_to the listening web view", "/plugin%3Aevent%7Cemit_to",
       R"({"target":{"kind":"WebviewWindow","label":"main"},"event":"note","payload":2})", 200, 1},
      {"emit_to another web view", "/plugin%3Aevent%7Cemit_to",
       R"({"target":{"kind":"Webview","label":"other"},"event":"note"})", 200, 0},
      {"emit_to without a label", "/plugin%3Aevent%7Cemit_to",
       R"({"target":{"kind":"Window"},"event":"note"})", 400, 0},
      {"emit of a bad name", "/plugin%3Aevent%7Cemit", R"({"event":"bad name"})", 400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.runtime->scripts.clear();
    const auto reply = h.call(c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    h.runtime->drain();
    EXPECT_EQ(h.runtime->scripts.size(), c.delivered);
  }
}

}  // namespace
}  // namespace calvex::shell
