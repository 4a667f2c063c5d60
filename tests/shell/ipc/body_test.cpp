// Reading a call's body: nesting is counted without building anything, and
// only a body that declares JSON and parses becomes JSON.
#include <gtest/gtest.h>

#include <string>

#include "shell/ipc/body.hpp"

namespace calvex::shell {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(CallBody, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    const char* what;
    std::string text;
    bool exceeds;
  };
  const Case cases[] = {
      {"at the limit", nested(128), false},
      {"one past the limit", nested(129), true},
      {"objects count too", std::string(65, '[') + nested(64, '{', '}') + std::string(65, ']'), true},
      {"siblings do not add up", nested(100) + "," + nested(100), false},
      {"brackets inside a string", "[\"" + std::string(500, '[') + "\"]", false},
      {"an escaped quote keeps the string open", "[\"\\\"" + std::string(500, '{') + "\"]", false},
      {"an escaped backslash closes it", "[\"\\\\\"" + nested(200) + "]", true},
      {"stray closers do not go below zero", std::string(300, ']') + nested(129), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(json_nesting_exceeds(c.text, 128), c.exceeds);
  }
}

TEST(CallBody, DeepJsonIsRefusedBeforeParsing) {
  const std::string deep = "{\"payload\":" + nested(30000) + "}";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(deep.data()), deep.size());
  const auto body = read_call_body(bytes, "application/json");
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error(), "request body nested too deeply (more than 128 levels)");

  // Undeclared, the same bytes stay a raw payload that no reader takes as JSON.
  const auto raw = read_call_body(bytes, "text/plain");
  ASSERT_TRUE(raw.has_value());
  EXPECT_TRUE(std::holds_alternative<RawPayload>(*raw));
}

}  // namespace
}  // namespace calvex::shell
