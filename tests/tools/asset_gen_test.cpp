/*
 * Covers the asset generator. collect_assets walks a dist folder and keys each file by its path
 * from that folder, with a leading slash. It keeps the plain bytes together with a
 * Brotli-compressed copy. csp_sha256 is checked against known digests, and emit_asset_table
 * against an empty list. The built tool is run on a missing folder to check how it fails.
 */
#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <filesystem>
#include <fstream>

#include "asset_gen.hpp"
#include "tool_run.hpp"

namespace calvex::tools {
namespace {
namespace fs = std::filesystem;
using testing::run_tool;
using testing::ScratchDir;
using testing::shell_quote;

std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& compressed, std::size_t size) {
  // One byte more than expected, so output longer than `size` is kept, and the comparison with
  // `plain` then fails.
  std::vector<std::uint8_t> out(size + 1);
  // In: room in `out`; out: bytes written, which the resize keeps.
  std::size_t decoded = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded, out.data()),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(decoded);
  return out;
}

TEST(AssetGen, CollectsEveryFileSortedAndCompressed) {
  ScratchDir dist("calvex-asset-gen");
  fs::create_directories(dist.path() / "assets" / "deep");
  std::ofstream(dist.path() / "index.html") << "<!doctype html><p>Hallo</p>";
  std::ofstream(dist.path() / "assets" / "deep" / "a.js") << std::string(5000, 'x');
  std::ofstream(dist.path() / "assets" / "empty.css");
  std::ofstream(dist.path() / "assets" / "b.bin", std::ios::binary) << std::string("\0\1\2\377", 4);

  const auto assets = collect_assets(dist.path());
  std::vector<std::string> keys;
  for (const auto& a : assets) {
    keys.push_back(a.key);
    EXPECT_EQ(decode(a.compressed, a.plain.size()), a.plain) << a.key;
  }
  // Sorted by byte order of the key ("/assets/b.bin" before "/assets/deep/a.js"); the empty file
  // and the file holding NUL and 0xFF bytes are listed too.
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/b.bin", "/assets/deep/a.js", "/assets/empty.css", "/index.html"}));
  // assets[1] is a.js: 5000 repeated bytes, so under 100 compressed bytes shows the data really
  // was compressed.
  EXPECT_LT(assets[1].compressed.size(), 100u);
}

TEST(AssetGen, HashTextOfScripts) {
  // SHA-256 of the empty input, and of "abc", in standard Base64.
  EXPECT_EQ(csp_sha256({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_sha256({'a', 'b', 'c'}), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(AssetGen, EmptyFolderGivesAnEmptyTable) {
  // No assets yield a function body that returns an empty table.
  const std::string source = emit_asset_table({}, "demo", "assets", "dist");
  EXPECT_NE(source.find("calvex::shell::WebAssets assets() { return {}; }"), std::string::npos);
}

TEST(AssetGen, MissingFolderStopsTheBuild) {
  ScratchDir scratch("calvex-asset-gen-missing");
  // Runs the real binary on a folder that does not exist; it must exit with 1 and name the folder.
  const auto result = run_tool(shell_quote(CALVEX_ASSET_GEN) + " --dist " +
                                   shell_quote((scratch.path() / "no-dist").string()) +
                                   " --namespace demo --function assets --out " +
                                   shell_quote((scratch.path() / "out.cpp").string()),
                               scratch.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.error_output.find("no-dist: not a folder"), std::string::npos) << result.error_output;
}

}  // namespace
}  // namespace calvex::tools
