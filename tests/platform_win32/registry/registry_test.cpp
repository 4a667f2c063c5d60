// The registry through the real Win32 calls, with values seeded by reg.exe.
#include "platform/registry.hpp"

#include <gtest/gtest.h>

#include "platform/win32/windows.hpp"
#include "platform_win32/support.hpp"

namespace calvex::platform {
namespace {

// The key under either hive that the fixture deletes before and after every test. The reg.exe text
// in key_text and the open_key call at the top of each test spell the same path separately, so a
// change must reach all three.
constexpr std::wstring_view test_key = L"Software\\Calvex Tests";

using win32::testing::reg_add;

// Runs each test once per hive. root() and key_text() turn the same parameter into the Win32
// handle for deletion and the "HKLM"/"HKCU" prefix that reg.exe expects.
class RegistryRead : public ::testing::TestWithParam<RegistryHive> {
protected:
    // Deleting on construction as well as destruction lets a test start without the key even after
    // an earlier run left it behind; AMissingKeyIsNoKey depends on that.
    RegistryRead() { remove(); }
    ~RegistryRead() override { remove(); }
    // The result is not checked, because deleting a key that does not exist is the usual case
    // here.
    void remove() { ::RegDeleteTreeW(root(), std::wstring(test_key).c_str()); }
    HKEY root() const { return GetParam() == RegistryHive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
    std::string key_text() const {
        return std::string(GetParam() == RegistryHive::local_machine ? "HKLM" : "HKCU") + "\\Software\\Calvex Tests";
    }
};

TEST_P(RegistryRead, StringTypesAreTextAsStoredAndOtherTypesAreNone) {
    ASSERT_TRUE(reg_add(key_text(), "Sz", "REG_SZ", "C:\\Programme\\\xC3\x84pfel"));
    ASSERT_TRUE(reg_add(key_text(), "Empty", "REG_SZ", ""));
    ASSERT_TRUE(reg_add(key_text(), "Expand", "REG_EXPAND_SZ", "%ProgramFiles%\\Calvex"));
    // Within reg.exe data, \0 separates the items of a multi-string; the reader is expected to
    // join the stored items with newlines.
    ASSERT_TRUE(reg_add(key_text(), "Multi", "REG_MULTI_SZ", "1.2.0\\0beta\\0\xE2\x82\xAC"));
    ASSERT_TRUE(reg_add(key_text(), "Dword", "REG_DWORD", "5"));
    // Binary data is given as hex digits; whatever the bytes are, a non-string type must read as
    // no text.
    ASSERT_TRUE(reg_add(key_text(), "Binary", "REG_BINARY", "31002E00"));
    // 3000 characters stored as UTF-16 take 6000 bytes plus the terminator, which forces the
    // reader to read again with a bigger buffer.
    ASSERT_TRUE(reg_add(key_text(), "Long", "REG_SZ", std::string(3000, 'L')));

    const auto key = system_registry().open_key(GetParam(), "Software\\Calvex Tests");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(read_registry_text(*key, "Sz"), "C:\\Programme\\\xC3\x84pfel");
    EXPECT_EQ(read_registry_text(*key, "sz"), "C:\\Programme\\\xC3\x84pfel");  // names ignore case
    EXPECT_EQ(read_registry_text(*key, "Empty"), "");
    EXPECT_EQ(read_registry_text(*key, "Expand"), "%ProgramFiles%\\Calvex");  // not expanded
    EXPECT_EQ(read_registry_text(*key, "Multi"), "1.2.0\nbeta\n\xE2\x82\xAC");
    EXPECT_EQ(read_registry_text(*key, "Long"), std::string(3000, 'L'));  // larger than the first read
    // A DWORD holds a number, not text, so the text reader gives none rather than formatting it.
    EXPECT_EQ(read_registry_text(*key, "Dword"), std::nullopt);
    EXPECT_EQ(read_registry_text(*key, "Binary"), std::nullopt);
    EXPECT_EQ(read_registry_text(*key, "Missing"), std::nullopt);

    // The raw values: their stored type and bytes, string terminator included.
    const auto expand = key->value("Expand");
    ASSERT_TRUE(expand.has_value());
    EXPECT_EQ(expand->type, static_cast<std::uint32_t>(RegistryType::expand_sz));
    EXPECT_EQ(expand->data, utf16le_bytes("%ProgramFiles%\\Calvex"));
    const auto dword = key->value("Dword");
    ASSERT_TRUE(dword.has_value());
    EXPECT_EQ(dword->type, static_cast<std::uint32_t>(RegistryType::dword));
    // REG_DWORD 5 is stored as four little-endian bytes.
    EXPECT_EQ(dword->data, (std::vector<std::uint8_t>{5, 0, 0, 0}));
}

TEST_P(RegistryRead, AMissingKeyIsNoKey) {
    // The fixture has just deleted the key, so neither the key nor a subkey below it can be
    // opened.
    EXPECT_EQ(system_registry().open_key(GetParam(), "Software\\Calvex Tests"), nullptr);
    EXPECT_EQ(system_registry().open_key(GetParam(), "Software\\Calvex Tests\\Missing"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothHives, RegistryRead,
                         ::testing::Values(RegistryHive::local_machine, RegistryHive::current_user),
                         [](const auto& info) {
                             // gtest test names allow only letters, digits and underscores, so
                             // each hive gets a fixed readable suffix.
                             return info.param == RegistryHive::local_machine ? "LocalMachine" : "CurrentUser";
                         });

}  // namespace
}  // namespace calvex::platform
