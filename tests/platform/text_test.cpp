#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace calvex::platform {
namespace {

TEST(Utf8Validity, WellFormedTextOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xBC \xE2\x82\xAC \xF0\x9D\x84\x9E", true},  // two, three and four bytes
        {"\xF4\x8F\xBF\xBF", true},                        // U+10FFFF
        {"\xC0\xAF", false},                               // overlong
        {"\xE0\x80\xAF", false},                           // overlong
        {"\xED\xA0\x80", false},                           // surrogate
        {"\xF4\x90\x80\x80", false},                       // above U+10FFFF
        {"\xE2\x82", false},                               // cut short
        {"\x80", false},                                   // lone continuation byte
        {"\xFF", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(text);
    }
}

TEST(UnicodeTrim, RemovesEveryWhiteSpaceCodePointAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"   ", ""},
        {"  a b  ", "a b"},
        {"\t\n\v\f\ryes\r\n", "yes"},
        // U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
        {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F"
         "\xE3\x80\x80",
         "x"},
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is not white space
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // nor is the byte order mark
        {" a \xE3\x80\x80 b ", "a \xE3\x80\x80 b"},                   // inner white space stays
        {" \xFF ", "\xFF"},                                          // undecodable bytes are text
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(trim_unicode_whitespace(text), trimmed) << ::testing::PrintToString(text);
    }
}

TEST(AsciiLowercase, ChangesOnlyAToZ) {
    EXPECT_EQ(ascii_lowercase("Yes TRUE On 1"), "yes true on 1");
    EXPECT_EQ(ascii_lowercase("\xC3\x84RGER"), "\xC3\x84rger");  // Ä stays
    EXPECT_EQ(ascii_lowercase("\xC4\xB0"), "\xC4\xB0");          // İ stays
    EXPECT_EQ(ascii_lowercase("[@Z`]"), "[@z`]");
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequenceOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"valid \xC3\xBC", "valid \xC3\xBC"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                     // cut short: one replacement
        {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is three bad bytes
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(utf8_lossy(bytes), text) << ::testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace calvex::platform
