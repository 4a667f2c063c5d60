#pragma once
// Serves the embedded assets: exact-key lookup, decompressed into a new buffer
// on every call (the table stays compressed in memory).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/table.hpp"

namespace calvex::shell {

// Decodes one complete brotli stream of known plain size.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed, std::size_t plain_size);

class AssetProvider {
 public:
  explicit AssetProvider(WebAssets assets) : assets_(assets) {}

  // The plain bytes of `key` ("/index.html"), or nullopt when there is no such
  // entry. A corrupt entry cannot come out of the generator; it reads as absent.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  bool contains(std::string_view key) const { return assets_.find(key) != nullptr; }

  // The global script hashes followed by the page's own list.
  std::vector<PolicyHash> page_hashes(std::string_view page_key) const;

  // Ready-event set-up step; the embedded table needs none.
  void setup() const {}

  const WebAssets& assets() const { return assets_; }

 private:
  WebAssets assets_;
};

}  // namespace calvex::shell
