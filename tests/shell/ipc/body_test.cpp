// Reading a call's body: nesting is counted without building anything, and
// only a body that declares JSON and parses becomes JSON.
#include <gtest/gtest.h>

#include <optional>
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

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A body declared JSON is read as the JSON reader reads it, or it is not JSON at all.
TEST(CallBody, JsonIsTakenWholeAndInItsOrder) {
  using nlohmann::ordered_json;
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> json;  // written out again; nullopt: a raw payload
  };
  const Case cases[] = {
      {"members keep their order", R"({"b":1,"a":[true,null],"c":{"z":0,"y":1}})", R"({"b":1,"a":[true,null],"c":{"z":0,"y":1}})"},
      {"a repeated key: its last value in its first place", R"({"a":1,"b":2,"a":{"x":3}})", R"({"a":{"x":3},"b":2})"},
      {"repeats among many members", "{" + [] {
         std::string members;
         for (int i = 0; i < 40; ++i) members += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + ",";
         return members + "\"end\":true";
       }() + "}",
       [] {
         std::string members;
         for (int i = 0; i < 25; ++i) members += "\"k" + std::to_string(i) + "\":" + std::to_string(i < 15 ? i + 25 : i) + ",";
         return "{" + members + "\"end\":true}";
       }()},
      {"bytes after a NUL", std::string("{\"a\":1}\0junk", 12), std::nullopt},
      {"a NUL at the start", std::string("\0{}", 3), std::nullopt},
      {"junk after the value", R"({"a":1} x)", std::nullopt},
      {"blanks after the value", "{\"a\":1} \n", R"({"a":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto body = read_call_body(bytes_of(c.text), "application/json");
    ASSERT_TRUE(body.has_value());
    if (!c.json) {
      EXPECT_TRUE(std::holds_alternative<RawPayload>(*body));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ordered_json>(*body));
    EXPECT_EQ(std::get<ordered_json>(*body).dump(), *c.json);
  }
}

// Members are appended, not looked up one by one: a body of very many keys is read whole and
// in order (its speed is measured by bench_ipc_body).
TEST(CallBody, AnObjectOfManyKeysKeepsEveryKeyInOrder) {
  std::string text = "{";
  for (int i = 0; i < 100000; ++i) text += "\"" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"0\":-1}";
  const auto body = read_call_body(bytes_of(text), "application/json");
  ASSERT_TRUE(body.has_value());
  const auto& json = std::get<nlohmann::ordered_json>(*body);
  ASSERT_EQ(json.size(), 100000u);
  EXPECT_EQ(json.begin().key(), "0");
  EXPECT_EQ(json.begin().value(), -1);
  const auto& members = json.get_ref<const nlohmann::ordered_json::object_t&>();
  EXPECT_EQ(members.back().first, "99999");
  EXPECT_EQ(std::next(members.begin(), 50000)->first, "50000");
}

}  // namespace
}  // namespace calvex::shell
