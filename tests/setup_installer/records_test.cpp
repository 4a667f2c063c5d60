/*
 * Pins the exact JSON text that the record serialisers produce: compact output, keys in a fixed
 * order, null for an absent path, empty strings kept as empty strings, and backslashes doubled.
 * BootState nests its cli, installed and update records as objects. Non-ASCII UTF-8 bytes pass
 * through unchanged, while quotes, line breaks and control bytes are escaped.
 */
#include "setup_installer/records.hpp"

#include <gtest/gtest.h>

namespace calvex::setup_installer {
namespace {

TEST(Records, NotInstalledRecordIsCompactWithEveryKeyInOrder) {
  EXPECT_EQ(install_state_to_json(not_installed()),
            R"({"installed":false,"installDir":null,"version":null,"exePath":null,)"
            R"("setupPath":null,"machineWide":false})");
}

TEST(Records, EmptyVersionStaysAnEmptyStringAndAbsentSetupPathIsNull) {
  // Fields are positional and match the key order of the JSON: installed, installDir, version,
  // exePath, setupPath (nullopt here) and machineWide.
  const InstallState state{true, "D:\\Apps\\Calvex", "", "D:\\Apps\\Calvex\\Calvex Desktop.exe",
                           std::nullopt, false};
  EXPECT_EQ(install_state_to_json(state),
            R"({"installed":true,"installDir":"D:\\Apps\\Calvex","version":"",)"
            R"("exePath":"D:\\Apps\\Calvex\\Calvex Desktop.exe","setupPath":null,"machineWide":false})");
}

TEST(Records, BootStateNestsItsRecordsAsObjectsWithDoubledBackslashes) {
  BootState state;
  state.default_install_dir = "C:\\Program Files\\Calvex";
  state.package_version = "1.1.0";
  state.cli = {true, true};
  state.installed = {true, "C:\\Program Files\\Calvex", "1.0.0",
                     "C:\\Program Files\\Calvex\\Calvex Desktop.exe",
                     "C:\\Program Files\\Calvex\\Calvex Desktop Setup.exe", true};
  // Positional fields in the JSON's order: current, available, updateAvailable, source.
  state.update = {"1.0.0", "1.1.0", true, "package"};
  EXPECT_EQ(
      boot_state_to_json(state),
      R"({"defaultInstallDir":"C:\\Program Files\\Calvex","packageVersion":"1.1.0",)"
      R"("cli":{"uninstall":true,"maintain":true},)"
      R"("installed":{"installed":true,"installDir":"C:\\Program Files\\Calvex","version":"1.0.0",)"
      R"("exePath":"C:\\Program Files\\Calvex\\Calvex Desktop.exe",)"
      R"("setupPath":"C:\\Program Files\\Calvex\\Calvex Desktop Setup.exe","machineWide":true},)"
      R"("update":{"current":"1.0.0","available":"1.1.0","updateAvailable":true,"source":"package"}})");
  // The page reads the folder back with single backslashes.
  EXPECT_EQ(nlohmann::json::parse(boot_state_to_json(state))["defaultInstallDir"],
            "C:\\Program Files\\Calvex");
}

TEST(Records, SmallRecordsAndNonAsciiTextAsUtf8) {
  EXPECT_EQ(cli_mode_to_json({false, true}), R"({"uninstall":false,"maintain":true})");
  EXPECT_EQ(update_info_to_json({"1.1.0", "2.0.0", false, "local-manifest"}),
            R"({"current":"1.1.0","available":"2.0.0","updateAvailable":false,"source":"local-manifest"})");
  EXPECT_EQ(install_result_to_json({"C:\\Users\\J\xC3\xBCrgen\\Calvex\\Calvex Desktop.exe",
                                    "C:\\Users\\J\xC3\xBCrgen\\Calvex"}),
            "{\"exePath\":\"C:\\\\Users\\\\J\xC3\xBCrgen\\\\Calvex\\\\Calvex Desktop.exe\","
            "\"installDir\":\"C:\\\\Users\\\\J\xC3\xBCrgen\\\\Calvex\"}");
  EXPECT_EQ(install_result_to_json({"a\"b\n", "\x01"}),
            R"({"exePath":"a\"b\n","installDir":"\u0001"})");
}

}  // namespace
}  // namespace calvex::setup_installer
