/*
 * Checks env_text, which reads a variable that ScopedEnv sets in wide form and gives it as UTF-8,
 * or nothing when it is unset or not valid UTF-16. Each ScopedEnv sets the value only for its own
 * loop pass or block.
 */
#include "platform/env.hpp"

#include <gtest/gtest.h>

#include "platform_win32/support.hpp"

namespace calvex::platform::win32::testing {
namespace {

TEST(EnvText, ReadsTheUtf16ValueAsUtf8) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"1", "1"},
        {L"  Yes ", "  Yes "},
        {L"C:\\Programme\\\u00C4pfel", "C:\\Programme\\\xC3\x84pfel"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"", ""},
        {std::wstring(5000, L'x'), std::string(5000, 'x')},  // longer than the first buffer
    };
    for (const auto& [value, text] : cases) {
        const ScopedEnv env(L"CALVEX_TEST_VALUE", value);
        EXPECT_EQ(env_text("CALVEX_TEST_VALUE"), text);
    }
}

TEST(EnvText, UnsetOrNotUnicodeIsAbsent) {
    {
        const ScopedEnv env(L"CALVEX_TEST_VALUE", std::nullopt);
        EXPECT_EQ(env_text("CALVEX_TEST_VALUE"), std::nullopt);
    }
    // A lone high surrogate at the end, a lone low one by itself and a lone low one at the start:
    // none of them converts.
    for (const std::wstring& value : {std::wstring(L"on\xD800"), std::wstring(L"\xDC00"), std::wstring(L"\xDE00on")}) {
        const ScopedEnv env(L"CALVEX_TEST_VALUE", value);  // unpaired surrogates
        EXPECT_EQ(env_text("CALVEX_TEST_VALUE"), std::nullopt);
    }
}

TEST(EnvText, NamesAreNotCaseSensitiveOnWindows) {
    const ScopedEnv env(L"CALVEX_TEST_VALUE", L"x");
    // Set under the upper-case name and read under the lower-case one, the value is still found.
    EXPECT_EQ(env_text("calvex_test_value"), "x");
}

}  // namespace
}  // namespace calvex::platform::win32::testing
