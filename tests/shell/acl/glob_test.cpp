/*
 * Tests GlobPattern, which compile turns into a matcher over the whole text. In the tables, *
 * matches any run including an empty one, ** behaves like *, ? matches exactly one character,
 * brackets give a set or range with ! for negation, and a backslash makes the next character
 * literal. Malformed patterns fail to compile with an error that names a position.
 */
#include <gtest/gtest.h>

#include "shell/acl/glob.hpp"

namespace calvex::shell {
namespace {

TEST(GlobPattern, Matches) {
  struct Case {
    std::string_view pattern, text;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},      {"main", "main2", false},   {"main", "mai", false},
      {"main", "", false},         {"*", "", true},            {"*", "anything", true},
      {"main-*", "main-", true},   {"main-*", "main-7", true}, {"main-*", "main", false},
      {"*-panel", "a-b-panel", true}, {"a*b*c", "abbbc", true}, {"a*b*c", "acb", false},
      {"m?in", "main", true},      {"m?in", "min", false},     {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},  {"[a-c]x", "bx", true},     {"[a-c]x", "dx", false},
      {"\\*", "*", true},          {"\\*", "a", false},        {"**", "x", true},
  };
  for (const auto& c : cases) {
    auto glob = GlobPattern::compile(c.pattern);
    // Every pattern in the table must compile; the assertion stops the case before matches runs on
    // a failed result.
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

TEST(GlobPattern, CompileErrorsNamePosition) {
  // An unclosed bracket, a trailing backslash, a reversed range and an empty set are each refused,
  // and the error must contain " at " followed by where.
  for (std::string_view bad : {"[abc", "main\\", "[z-a]", "[]"}) {
    auto glob = GlobPattern::compile(bad);
    ASSERT_FALSE(glob) << bad;
    EXPECT_NE(glob.error().find(" at "), std::string::npos) << glob.error();
  }
}

}  // namespace
}  // namespace calvex::shell
