// Argument rules: exact key, no conversion, platform texts.
#include <gtest/gtest.h>

#include "shell/support/fake_runtime.hpp"
#include "shell/support/context_generated.hpp"
#include "shell/ipc/args.hpp"

namespace calvex::shell {
namespace {

// Builds a call to setup_install carrying the given body. The fake runtime and the app are made
// once, on the first call, and shared by every later call; value() throws if the build fails, so a
// broken context stops the test there.
Invocation call_with(InvokeBody body) {
  static auto runtime = std::make_shared<testing::FakeRuntime>();
  static const App app = default_builder().build(testing::app_context(), testing::fake_factory(runtime)).value();
  return Invocation{"setup_install", std::move(body), ReplyChannel(), {app.handle(), "main", "main", {}}, {}};
}

// parse throws on malformed text, and every body in these cases is valid JSON.
nlohmann::ordered_json json(const char* text) { return nlohmann::ordered_json::parse(text); }

TEST(InvokeArgs, StringArgumentTakesOnlyAJsonString) {
  struct Case {
    const char* body;
    std::expected<std::string, std::string> expected;
  };
  // Every error is this prefix, which names the key and the command, followed by the reason.
  const std::string prefix = "invalid args `installDir` for command `setup_install`: ";
  // Key lookup is exact: a key with different case, or a body that is an array and not an object,
  // reads as a missing key, while an empty string is an accepted value.
  const Case cases[] = {
      {R"({"installDir":"C:\\Calvex"})", "C:\\Calvex"},
      {R"({"installDir":"","other":1})", ""},
      {R"({})", std::unexpected(prefix + "command setup_install missing required key installDir")},
      {R"({"InstallDir":"x"})",
       std::unexpected(prefix + "command setup_install missing required key installDir")},
      {R"({"installDir":null})", std::unexpected(prefix + "invalid type: null, expected a string")},
      {R"({"installDir":7})", std::unexpected(prefix + "invalid type: number `7`, expected a string")},
      {R"({"installDir":true})",
       std::unexpected(prefix + "invalid type: boolean `true`, expected a string")},
      {R"({"installDir":["a"]})", std::unexpected(prefix + "invalid type: array, expected a string")},
      {R"(["installDir"])",
       std::unexpected(prefix + "command setup_install missing required key installDir")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(string_arg(call_with(json(c.body)), "installDir"), c.expected);
  }
}

TEST(InvokeArgs, BoolArgumentTakesOnlyTrueOrFalse) {
  struct Case {
    const char* body;
    std::expected<bool, std::string> expected;
  };
  const std::string prefix = "invalid args `startMenu` for command `setup_install`: ";
  // A string that spells true and the number 1 are both refused, because no value is converted to
  // a boolean.
  const Case cases[] = {
      {R"({"startMenu":true})", true},
      {R"({"startMenu":false})", false},
      {R"({"startMenu":"true"})",
       std::unexpected(prefix + "invalid type: string \"true\", expected a boolean")},
      {R"({"startMenu":1})", std::unexpected(prefix + "invalid type: number `1`, expected a boolean")},
      {R"({"startMenu":{}})", std::unexpected(prefix + "invalid type: object, expected a boolean")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(bool_arg(call_with(json(c.body)), "startMenu"), c.expected);
  }
}

TEST(InvokeArgs, RawPayloadFailsAtTheFirstArgumentRead) {
  // The raw bytes spell an empty JSON object but are not parsed; the error comes from the first
  // argument read, not from building the call.
  const auto call = call_with(RawPayload{'{', '}'});
  const auto result = string_arg(call, "installDir");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "invalid args `installDir` for command `setup_install`: the call carries a raw byte "
            "payload, not a JSON object");
}

TEST(InvokeArgs, UnsignedArgumentRefusesNegativeAndFractionalNumbers) {
  EXPECT_EQ(u64_arg(call_with(json(R"({"rid":42})")), "rid"), 42u);
  // Negative and fractional numbers both give an error, never a wrapped or truncated value.
  EXPECT_FALSE(u64_arg(call_with(json(R"({"rid":-1})")), "rid"));
  EXPECT_FALSE(u64_arg(call_with(json(R"({"rid":1.5})")), "rid"));
}

}  // namespace
}  // namespace calvex::shell
