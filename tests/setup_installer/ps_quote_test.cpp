/*
 * Tests ps_escape and ps_quote, which make text fit inside a single-quoted PowerShell literal.
 * ps_escape doubles the ASCII apostrophe and each single-quote mark from U+2018 to U+201B, and
 * leaves double quotes, dollar signs, backticks, newlines and backslashes alone. ps_quote wraps
 * the escaped text in apostrophes.
 */
#include "setup_installer/ps_quote.hpp"

#include <gtest/gtest.h>

#include "support/case_names.hpp"

namespace calvex::setup_installer {
namespace {

struct EscapeCase {
  std::string text;
  std::string escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << case_names::shown(c.text) << " -> " << case_names::shown(c.escaped);
}

class PsEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(PsEscape, DoublesEverySingleQuoteCharacterAndNothingElse) {
  EXPECT_EQ(ps_escape(GetParam().text), GetParam().escaped);
}

// Each case is named by its input text, so a failing case shows which character went wrong.
INSTANTIATE_TEST_SUITE_P(
    Characters, PsEscape,
    testing::Values(
        EscapeCase{"", ""}, EscapeCase{"''", "''''"}, EscapeCase{"O'Brien", "O''Brien"},
        EscapeCase{"\xE2\x80\x98", "\xE2\x80\x98\xE2\x80\x98"},   // U+2018
        EscapeCase{"\xE2\x80\x99", "\xE2\x80\x99\xE2\x80\x99"},   // U+2019
        EscapeCase{"\xE2\x80\x9A", "\xE2\x80\x9A\xE2\x80\x9A"},   // U+201A
        EscapeCase{"\xE2\x80\x9B", "\xE2\x80\x9B\xE2\x80\x9B"},   // U+201B
        // Double quotes (U+201C..U+201F), neighbours and other characters stay single.
        EscapeCase{"\xE2\x80\x97\xE2\x80\x9C\xE2\x80\x9D\"", "\xE2\x80\x97\xE2\x80\x9C\xE2\x80\x9D\""},
        EscapeCase{"$(x) `a`; \n\\", "$(x) `a`; \n\\"},
        EscapeCase{"a'\xE2\x80\x99" "b", "a''\xE2\x80\x99\xE2\x80\x99" "b"},
        // A truncated sequence is not a quote.
        EscapeCase{"\xE2\x80", "\xE2\x80"}),
    [](const auto& info) { return case_names::case_name(info.index, info.param.text); });

TEST(PsQuote, WrapsTheEscapedTextInApostrophes) {
  // Empty text gives an empty literal of just two apostrophes.
  EXPECT_EQ(ps_quote(""), "''");
  EXPECT_EQ(ps_quote("C:\\Jo's Apps"), "'C:\\Jo''s Apps'");
}

}  // namespace
}  // namespace calvex::setup_installer
