#pragma once
// Build-time pieces of the embedded asset table: compression, script hashes
// and the C++ source of the table.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::tools {

struct AssetFile {
  std::string key;  // "/assets/x.js"
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> compressed;
};

// Every regular file below `dist`, keyed by its path with one leading slash,
// sorted by key. Throws std::runtime_error naming the file that cannot be read.
std::vector<AssetFile> collect_assets(const std::filesystem::path& dist);

// One complete brotli stream at the highest quality.
std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& plain, bool text);

// "'sha256-<standard base64>'" of `bytes`.
std::string csp_sha256(const std::vector<std::uint8_t>& bytes);

// The C++ source defining `ns::function()` returning calvex::shell::WebAssets.
std::string emit_asset_table(const std::vector<AssetFile>& assets, std::string_view ns,
                             std::string_view function, std::string_view source_name);

}  // namespace calvex::tools
