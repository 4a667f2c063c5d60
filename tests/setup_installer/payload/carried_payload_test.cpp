// The setup build's carried payload, linked as in calvex-desktop-setup: byte for byte the
// stripped calvex-desktop and install.ps1, and written out unchanged by an install.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "setup_installer/carried_payload.hpp"
#include "setup_installer/install.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;

// Section names of an ELF64 image; empty when it is none.
std::vector<std::string> section_names(std::string_view image) {
  Elf64_Ehdr header{};
  // Too short for a header, or without the ELF magic, gives no names.
  if (image.size() < sizeof header || image.substr(0, SELFMAG) != ELFMAG) return {};
  std::memcpy(&header, image.data(), sizeof header);
  // Reads section header i; an entry past the end of the image comes back zeroed instead of being
  // read.
  const auto section = [&](std::size_t i) {
    Elf64_Shdr s{};
    const std::size_t at = header.e_shoff + i * sizeof s;
    if (at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
    return s;
  };
  // e_shstrndx gives the index of the section holding the name strings.
  const Elf64_Shdr names = section(header.e_shstrndx);
  // A name table reaching past the image gives no names at all.
  if (names.sh_offset + names.sh_size > image.size()) return {};
  const std::string_view table = image.substr(names.sh_offset, names.sh_size);
  std::vector<std::string> found;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const auto name = section(i).sh_name;
    // sh_name is an offset into the name table, and the name is the NUL-terminated text starting
    // there; offsets outside the table are skipped.
    if (name < table.size()) found.emplace_back(table.substr(name).data());
  }
  return found;
}

// A stripped build keeps .text but has neither .debug sections nor .symtab.
TEST(CarriedPayload, IsTheStrippedApplication) {
  const auto carried = carried_payload();
  ASSERT_TRUE(carried.has_value());
  const auto sections = section_names(carried->exe);
  ASSERT_FALSE(sections.empty());
  EXPECT_TRUE(std::ranges::find(sections, ".text") != sections.end());
  for (const auto& name : sections) {
    EXPECT_FALSE(name.starts_with(".debug")) << name;
    EXPECT_NE(name, ".symtab");
  }
}

TEST(CarriedPayload, IsTheBuiltApplicationAndInstallScript) {
  const auto carried = carried_payload();
  ASSERT_TRUE(carried.has_value());
  // CALVEX_CARRIED_APP and CALVEX_INSTALL_SCRIPT name the built files the payload must match; the
  // size check stops an empty or failed read from passing against an empty payload.
  const std::string app = test::read_bytes(CALVEX_CARRIED_APP);
  ASSERT_GT(app.size(), 1000u);
  // Compared with == rather than EXPECT_EQ, so a failure prints the two sizes instead of both
  // images.
  EXPECT_TRUE(carried->exe == app) << carried->exe.size() << " bytes carried, " << app.size() << " built";
  EXPECT_EQ(carried->script, test::read_bytes(CALVEX_INSTALL_SCRIPT));
}

TEST(CarriedPayload, InstallWritesTheApplicationUnchanged) {
  test::TempFolder root;
  test::ScopedEnv program_files("ProgramFiles", (root / "Program Files").string());
  test::FakePowerShell ps;
  ps.play("PLAY", "1");  // copies -Payload to -DestExe as install.ps1 would
  const fs::path setup = root / "Calvex Desktop Setup.exe";
  // Runs the real carried payload through install_app with a setup-named running program and no
  // shortcuts.
  const auto result =
      install_app(PayloadSource(*carried_payload()),
                  [setup]() -> std::expected<fs::path, platform::Error> { return setup; },
                  InstallOptions{false, false, (root / "Apps" / "Calvex").string()});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(test::read_bytes(result->exe_path) == test::read_bytes(CALVEX_CARRIED_APP));
  EXPECT_TRUE(test::entries_of(ps.temp()).empty());  // payload folder and launcher removed
}

}  // namespace
}  // namespace calvex::setup_installer
