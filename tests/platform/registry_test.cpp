/*
 * Checks how registry_value_text turns raw registry values into UTF-8: string types are decoded
 * from UTF-16LE with trailing NULs dropped, multi-strings are joined, lone surrogates are
 * replaced, and the other types tried yield no text; on POSIX the system registry opens no key.
 */
#include "platform/registry.hpp"

#include <gtest/gtest.h>

namespace calvex::platform {
namespace {

RegistryValue value_of(RegistryType type, std::vector<std::uint8_t> data) {
  // RegistryValue keeps the type as a plain number, so the enum is cast, and a test can also pass
  // a number with no enum name, as the QWORD case does.
  return RegistryValue{static_cast<std::uint32_t>(type), std::move(data)};
}

TEST(RegistryValueText, StringTypesBecomeUtf8WithoutTrailingNuls) {
  EXPECT_EQ(registry_value_text(value_of(RegistryType::sz, utf16le_bytes("C:\\J\xC3\xBCrgen"))),
            "C:\\J\xC3\xBCrgen");
  // Environment references are taken as stored.
  EXPECT_EQ(registry_value_text(value_of(RegistryType::expand_sz, utf16le_bytes("%ProgramFiles%\\Calvex"))),
            "%ProgramFiles%\\Calvex");
  // Several trailing NULs and a value stored without any.
  auto padded = utf16le_bytes("1.1.0");
  // Four zero bytes are two more UTF-16 NUL units, all of which must be dropped.
  padded.insert(padded.end(), {0, 0, 0, 0});
  EXPECT_EQ(registry_value_text(value_of(RegistryType::sz, padded)), "1.1.0");
  EXPECT_EQ(registry_value_text(value_of(RegistryType::sz, utf16le_bytes("1.1.0", false))), "1.1.0");
  EXPECT_EQ(registry_value_text(value_of(RegistryType::sz, {})), "");
  // A character outside the BMP survives the surrogate pair.
  EXPECT_EQ(registry_value_text(value_of(RegistryType::sz, utf16le_bytes("\xF0\x9F\x98\x80"))),
            "\xF0\x9F\x98\x80");
}

TEST(RegistryValueText, MultiStringJoinsWithLineFeeds) {
  auto data = utf16le_bytes("a");
  const auto second = utf16le_bytes("b");
  data.insert(data.end(), second.begin(), second.end());
  // The extra zero pair ends the list; the result has no line feed after the last string.
  data.insert(data.end(), {0, 0});
  EXPECT_EQ(registry_value_text(value_of(RegistryType::multi_sz, data)), "a\nb");
}

TEST(RegistryValueText, UnpairedSurrogatesBecomeReplacementCharacters) {
  // 'A', a lone high surrogate, 'B', a lone low surrogate, NUL.
  const std::vector<std::uint8_t> data{0x41, 0, 0x00, 0xD8, 0x42, 0, 0x00, 0xDC, 0, 0};
  EXPECT_EQ(registry_value_text(value_of(RegistryType::sz, data)), "A\xEF\xBF\xBD" "B\xEF\xBF\xBD");
}

TEST(RegistryValueText, OtherTypesAreNoText) {
  EXPECT_EQ(registry_value_text(value_of(RegistryType::dword, {1, 0, 0, 0})), std::nullopt);
  // UTF-16 text stored under the binary type still gives no text: the type decides, not the bytes.
  EXPECT_EQ(registry_value_text(value_of(RegistryType::binary, utf16le_bytes("1.1.0"))), std::nullopt);
  EXPECT_EQ(registry_value_text(value_of(RegistryType::none, {})), std::nullopt);
  EXPECT_EQ(registry_value_text(RegistryValue{11, utf16le_bytes("x")}), std::nullopt);  // QWORD
}

#ifndef _WIN32
TEST(SystemRegistry, HasNoKeysOnPosix) {
  // Even a Windows-style uninstall path under either hive opens nothing.
  EXPECT_EQ(system_registry().open_key(RegistryHive::local_machine,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calvex Desktop"),
            nullptr);
  EXPECT_EQ(system_registry().open_key(RegistryHive::current_user, "Software"), nullptr);
}
#endif

}  // namespace
}  // namespace calvex::platform
