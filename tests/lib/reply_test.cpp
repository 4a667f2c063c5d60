// The reply family: records as compact JSON in their key order, texts as
// JSON strings, nothing as null, error texts unchanged.
#include <gtest/gtest.h>

#include "lib/reply.hpp"
#include "shell/support/fake_runtime.hpp"

namespace calvex::lib {
namespace {

using Kind = shell::InvokeResponse::Kind;

// Collects whatever its channel delivers; got stays empty until a reply is sent.
struct Sink {
  shell::ReplyChannel channel() {
    return shell::ReplyChannel(loop, [this](shell::InvokeResponse r) { got = std::move(r); });
  }
  std::shared_ptr<shell::testing::FakeRuntime> loop = std::make_shared<shell::testing::FakeRuntime>();
  std::optional<shell::InvokeResponse> got;
};

TEST(Reply, BootStatusIsWrittenCompactInKeyOrderWithNullError) {
  struct Case {
    erp_sidecar::ErpBootStatus status;
    const char* json;
  };
  // The two cases differ in error, null against a string, and the string must appear as it is.
  const Case cases[] = {
      {erp_sidecar::starting_status(),
       R"({"ready":false,"instanceUrl":"http://127.0.0.1:3000","managedByApp":false,"message":"Lokales ERP wird gestartet…","error":null})"},
      {erp_sidecar::timeout_status(),
       R"({"ready":true,"instanceUrl":"","managedByApp":true,"message":"Lokales ERP Timeout — Instanz manuell verbinden.","error":"Der ERP-Server antwortet nicht auf http://127.0.0.1:3000."})"},
  };
  for (const auto& c : cases) {
    Sink sink;
    respond_erp_boot_status(sink.channel(), c.status);
    ASSERT_TRUE(sink.got);
    EXPECT_EQ(sink.got->kind, Kind::resolved);
    EXPECT_EQ(sink.got->json, c.json);
  }
}

TEST(Reply, TextEmptyAndErrorReplies) {
  Sink version;
  respond_text(version.channel(), std::string("1.1.0"));
  EXPECT_EQ(version.got->json, "\"1.1.0\"");

  Sink launched;
  // Success with no value resolves with JSON null.
  respond_empty(launched.channel(), {});
  EXPECT_EQ(launched.got->kind, Kind::resolved);
  EXPECT_EQ(launched.got->json, "null");

  Sink failed;
  // A failed result becomes a rejection whose JSON string is the error text unchanged.
  respond_empty(failed.channel(), std::unexpected(std::string("App-Datei nicht gefunden.")));
  EXPECT_EQ(failed.got->kind, Kind::rejected);
  EXPECT_EQ(failed.got->json, "\"App-Datei nicht gefunden.\"");

  Sink german;
  // Non-ASCII characters stay as UTF-8 in the JSON string and are not escaped.
  respond_erp_boot_status(german.channel(), std::unexpected(std::string("„Pfad“ — fehlt…")));
  EXPECT_EQ(german.got->json, "\"„Pfad“ — fehlt…\"");
}

TEST(Reply, AWriterErrorRejectsWithItsMessage) {
  Sink sink;
  // A writer that fails on a successful input still rejects with the writer's own message.
  respond_with(sink.channel(), std::expected<int, std::string>(1),
               [](int) -> JsonText { return std::unexpected(std::string("cannot write")); });
  EXPECT_EQ(sink.got->kind, Kind::rejected);
  EXPECT_EQ(sink.got->json, "\"cannot write\"");
}

}  // namespace
}  // namespace calvex::lib
