// The setup build's carried payload, linked as in calvex-desktop-setup: byte for byte the
// built calvex-desktop and install.ps1, and written out unchanged by an install.
#include <gtest/gtest.h>

#include "setup_installer/carried_payload.hpp"
#include "setup_installer/install.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;

TEST(CarriedPayload, IsTheBuiltApplicationAndInstallScript) {
  const auto carried = carried_payload();
  ASSERT_TRUE(carried.has_value());
  const std::string app = test::read_bytes(CALVEX_BUILT_APP);
  ASSERT_GT(app.size(), 1000u);
  EXPECT_TRUE(carried->exe == app) << carried->exe.size() << " bytes carried, " << app.size() << " built";
  EXPECT_EQ(carried->script, test::read_bytes(CALVEX_INSTALL_SCRIPT));
}

TEST(CarriedPayload, InstallWritesTheApplicationUnchanged) {
  test::TempFolder root;
  test::ScopedEnv program_files("ProgramFiles", (root / "Program Files").string());
  test::FakePowerShell ps;
  ps.play("PLAY", "1");  // copies -Payload to -DestExe as install.ps1 would
  const fs::path setup = root / "Calvex Desktop Setup.exe";
  const auto result =
      install_app(PayloadSource(*carried_payload()),
                  [setup]() -> std::expected<fs::path, platform::Error> { return setup; },
                  InstallOptions{false, false, (root / "Apps" / "Calvex").string()});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(test::read_bytes(result->exe_path) == test::read_bytes(CALVEX_BUILT_APP));
  EXPECT_TRUE(test::entries_of(ps.temp()).empty());  // payload folder and launcher removed
}

}  // namespace
}  // namespace calvex::setup_installer
