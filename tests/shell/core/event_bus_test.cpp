// Host-to-page events: listeners per web view, and a delivery script whose
// only variable part is a JSON string literal, so a payload can never be code.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "shell/support/fake_runtime.hpp"
#include "shell/support/context_generated.hpp"
#include "shell/core/app_core.hpp"
#include "shell/core/event_bus.hpp"
#include "shell/ipc/body.hpp"
#include "shell/ipc/endpoint.hpp"

namespace calvex::shell {
namespace {

using nlohmann::ordered_json;

// The exact wrapper every delivery script begins with. It parses the payload string once with
// `JSON.parse` and calls `deliverEvent` once per listener id. If the wrapper changes, this text
// must change with it.
constexpr std::string_view prefix =
    "(function(e,ids,s){var b=window.__CALVEX_INTERNALS__;if(!b)return;"
    "for(var i=0;i<ids.length;i++)b.deliverEvent({event:e,id:ids[i],payload:JSON.parse(s)});})(";
constexpr std::string_view suffix = ");";

// The arguments of a delivery script: the event name, the listener ids and the
// payload's text, each a JSON value (so the three read as one JSON array).
ordered_json arguments_of(const std::string& script) {
  EXPECT_TRUE(script.starts_with(prefix)) << script.substr(0, 200);
  // `std::min` keeps the start index from going below zero when the script is shorter than 200
  // characters.
  EXPECT_TRUE(script.ends_with(suffix)) << script.substr(script.size() - std::min<std::size_t>(script.size(), 200));
  const std::string arguments =
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  // Only printable ASCII may appear, so characters such as U+2028 or "—" in a payload must arrive
  // escaped inside the literal.
  EXPECT_TRUE(std::all_of(arguments.begin(), arguments.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; }))
      << "arguments must be printable ASCII";
  // The text between prefix and suffix must parse as a JSON array of exactly three values.
  // Anything that would run as code outside those values makes the parse fail.
  const auto parsed = ordered_json::parse("[" + arguments + "]");  // data, nothing else
  EXPECT_EQ(parsed.size(), 3u);
  // The payload travels as a string holding JSON text, not as a JSON value, which is why the
  // wrapper calls `JSON.parse` on it.
  EXPECT_TRUE(parsed[0].is_string() && parsed[1].is_array() && parsed[2].is_string());
  return parsed;
}

// The messages the page's listeners receive from a delivery script.
ordered_json messages_of(const std::string& script) {
  const auto arguments = arguments_of(script);
  ordered_json messages = ordered_json::array();
  for (const auto& id : arguments[1]) {
    messages.push_back({{"event", arguments[0]}, {"id", id},
                        {"payload", ordered_json::parse(arguments[2].get<std::string>())}});
  }
  return messages;
}

TEST(EventDelivery, PayloadArrivesAsDataWhateverItHolds) {
  // The payloads include ordinary JSON with non-ASCII text, strings that close a quote or a script
  // tag, line and paragraph separators, a backslash and a quote. Each must reach both listeners
  // unchanged.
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
    const auto messages =
        messages_of(event_delivery_script("erp-boot", {3, 8}, event_payload_literal(payload)));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], ordered_json({{"event", "erp-boot"}, {"id", 3}, {"payload", payload}}));
    EXPECT_EQ(messages[1]["id"], 8);
  }
}

TEST(EventDelivery, ThePayloadIsInTheScriptOnceWhateverTheNumberOfListeners) {
  // A 256 KiB payload is sent to the maximum of 1024 listeners. The ids 1 to 1024 take 2989 digits
  // plus 1023 commas, about 4 KiB. The 16 KiB margin therefore allows for the wrapper and ids but
  // not a second copy of the payload.
  const ordered_json payload = std::string(256 * 1024, 'x');
  const auto literal = event_payload_literal(payload);
  std::vector<std::uint32_t> ids(max_listeners_per_page);
  for (std::uint32_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
  const auto script = event_delivery_script("erp-boot", ids, literal);
  EXPECT_LT(script.size(), literal.size() + 16 * 1024);
  const auto arguments = arguments_of(script);
  EXPECT_EQ(arguments[1], ordered_json(ids));
  EXPECT_EQ(ordered_json::parse(arguments[2].get<std::string>()), payload);
}

TEST(EventDelivery, EventNamesAreRestricted) {
  // Names may use only alphanumerics and "-", "/", ":" and "_"; spaces, quotes, empty names and
  // non-ASCII letters are refused.
  for (const char* name : {"erp-boot", "a/b:c_d", "X9"}) EXPECT_TRUE(is_valid_event_name(name)) << name;
  for (const char* name : {"", "erp boot", "a'b", "é", "a\"b"}) EXPECT_FALSE(is_valid_event_name(name)) << name;
}

TEST(EventBus, DeliversToListeningWebViewsOnly) {
  EventBus bus;
  // `listen` returns an expected id, nonzero and distinct for each listener. Deliveries are
  // grouped by web view: one script for "main" carrying both ids.
  const auto a = bus.listen("main", "erp-boot", 1).value();
  const auto b = bus.listen("main", "erp-boot", 2).value();
  const auto other = bus.listen("second", "other-event", 1).value();
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);

  auto deliveries = bus.deliveries("erp-boot", event_payload_literal(1));
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].webview_label, "main");
  EXPECT_EQ(messages_of(deliveries[0].script).size(), 2u);

  EXPECT_TRUE(bus.unlisten("main", "erp-boot", a));
  EXPECT_FALSE(bus.unlisten("main", "erp-boot", a));
  // `other` was registered on "second", so removing it under "main" finds nothing.
  EXPECT_FALSE(bus.unlisten("main", "other-event", other)) << "a listener of another web view";
  EXPECT_EQ(messages_of(bus.deliveries("erp-boot", event_payload_literal(1))[0].script).size(), 1u);

  // `forget_webview` drops every listener of that label, so the event then produces no delivery at
  // all.
  bus.forget_webview("main");  // the page reloaded
  EXPECT_TRUE(bus.deliveries("erp-boot", event_payload_literal(1)).empty());
}

TEST(EventBus, EachPageHoldsABoundedNumberOfListeners) {
  EventBus bus;
  for (std::size_t i = 0; i < max_listeners_per_page; ++i) ASSERT_TRUE(bus.listen("main", "e", i));
  // The handler value 0 was already used, but the refusal comes from the count: 1024 listeners are
  // already on this page.
  const auto refused = bus.listen("main", "e", 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "too many event listeners on this page (at most 1024)");
  EXPECT_TRUE(bus.listen("second", "e", 0)) << "another page has its own allowance";
  bus.forget_webview("main");
  EXPECT_TRUE(bus.listen("main", "e", 0)) << "a reloaded page starts afresh";
}

struct EventApp {
  // `value()` throws if the build fails. `runtime` is declared before `app`, so it is constructed
  // first; the initializer here reads it.
  EventApp() : app(default_builder().build(testing::app_context(), testing::fake_factory(runtime)).value()) {}

  // The reply is taken from the callback, which only runs at once for small bodies. A large body
  // is answered later, as the worker test shows, so `call` suits small bodies only.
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
  // "%3A" and "%7C" decode to ":" and "|", so the path names the event plugin's `listen` command.
  const auto listened =
      h.call("/plugin%3Aevent%7Clisten", R"({"event":"erp-boot","target":{"kind":"Any"},"handler":4})");
  ASSERT_EQ(listened.status, 200) << listened.body;
  const auto id = ordered_json::parse(listened.body).get<std::uint32_t>();

  // The `ASSERT` inside the lambda only returns from the thread's function. After `join`, the emit
  // is queued but no script has run until `drain` executes the main loop's tasks.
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
  // After `unlisten` nothing listens any more, so the emit succeeds but the script count stays at
  // one.
  ASSERT_TRUE(h.app.handle().emit("erp-boot", "{}"));
  h.runtime->drain();
  EXPECT_EQ(h.runtime->scripts.size(), 1u);
}

TEST(EventPlugin, RejectsBadListenCallsAndBadEmissions) {
  EventApp h;
  EXPECT_EQ(h.call("/plugin%3Aevent%7Clisten", R"({"event":"bad name","handler":1})").body,
            "\"invalid event name `bad name`: only alphanumeric characters, `-`, `/`, `:` and `_` "
            "are allowed\"");
  // A listen call without `handler` is refused with status 400.
  EXPECT_EQ(h.call("/plugin%3Aevent%7Clisten", R"({"event":"erp-boot"})").status, 400);
  EXPECT_FALSE(h.app.handle().emit("no spaces", "{}"));
  // `emit` returns false both for an invalid name and for payload text that is not JSON.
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
  // Each case counts scripts after a drain, one per web view reached. A target naming "main"
  // delivers, another label delivers nothing, and a "Window" target without a label is a 400.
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

// A payload that came in a large body is encoded off the main loop: the call
// is answered once the event is on its way, and it arrives whole.
TEST(EventPlugin, ALargePayloadIsSentFromAWorker) {
  EventApp h;
  ASSERT_EQ(h.call("/plugin%3Aevent%7Clisten", R"({"event":"note","target":{"kind":"Any"},"handler":1})")
                .status,
            200);
  const ordered_json payload = {{"rows", ordered_json::array()}};
  ordered_json big = payload;
  // Adding 20000 rows pushes the body past `max_inline_body_bytes`, so the call goes the worker
  // route.
  for (int i = 0; i < 20000; ++i) big["rows"].push_back({{"n", i}, {"text", "Zeile — " + std::to_string(i)}});
  const auto body = ordered_json({{"event", "note"}, {"payload", big}}).dump();
  ASSERT_GT(body.size(), max_inline_body_bytes);

  std::optional<IpcResponse> reply;
  handle_ipc_request(h.app.handle(),
                     {"POST", "/plugin%3Aevent%7Cemit", std::string(app_origin), "application/json",
                      std::vector<std::uint8_t>(body.begin(), body.end()), "main", "main"},
                     [&](IpcResponse r) { reply = std::move(r); });
  EXPECT_FALSE(reply) << "the body is parsed on a worker";
  // Waits up to 2000 idle turns of 5 ms each, about 10 s, for the worker's reply to be posted to
  // the main loop. A turn only sleeps when `drain` found nothing to run.
  for (int turn = 0; turn < 2000 && !reply; ++turn) {
    if (!h.runtime->drain()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200) << reply->body;
  // The reply can come before the delivery script has run, so one more drain is needed to collect
  // the script.
  h.runtime->drain();
  ASSERT_EQ(h.runtime->scripts.size(), 1u);
  EXPECT_EQ(messages_of(h.runtime->scripts[0].second)[0]["payload"], big);
}

// Emits reach a listener in the order the page sent them, whatever their
// sizes: a large payload is parsed and encoded on workers, a small one at once.
TEST(EventPlugin, EmitsOfEverySizeArriveInTheOrderTheyWereSent) {
  EventApp h;
  ASSERT_EQ(h.call("/plugin%3Aevent%7Clisten", R"({"event":"order","target":{"kind":"Any"},"handler":1})")
                .status,
            200);
  const std::string pad(200 * 1024, 'x');
  // Here `true` marks an emit padded with 200 KiB, large enough for the worker route. The mix
  // makes small emits that were sent later finish parsing before large ones that were sent
  // earlier.
  const bool sizes[] = {true, false, true, true, false, false};
  std::vector<int> answered;
  for (int n = 0; n < static_cast<int>(std::size(sizes)); ++n) {
    const auto body = ordered_json({{"event", "order"}, {"payload", {{"n", n}, {"pad", sizes[n] ? pad : ""}}}}).dump();
    handle_ipc_request(h.app.handle(),
                       {"POST", "/plugin%3Aevent%7Cemit", std::string(app_origin), "application/json",
                        std::vector<std::uint8_t>(body.begin(), body.end()), "main", "main"},
                       [&answered, n](IpcResponse r) {
                         EXPECT_EQ(r.status, 200) << r.body;
                         answered.push_back(n);
                       });
  }
  for (int turn = 0; turn < 2000 && answered.size() < std::size(sizes); ++turn) {
    if (!h.runtime->drain()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  h.runtime->drain();
  std::vector<int> delivered;
  // With one listener in one web view, each emit yields exactly one script, so script order is
  // delivery order.
  for (const auto& [label, script] : h.runtime->scripts) delivered.push_back(messages_of(script)[0]["payload"]["n"]);
  EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(answered.size(), std::size(sizes));
}

}  // namespace
}  // namespace calvex::shell
