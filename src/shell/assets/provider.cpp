/*
 * Decodes stored brotli streams into buffers sized from the recorded plain size. Assets are served
 * by an exact-key table lookup followed by a fresh decompression, and a page's policy hashes are
 * the global list followed by the page's own.
 */
#include "shell/assets/provider.hpp"

#include <brotli/decode.h>

namespace calvex::shell {

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed, std::size_t plain_size) {
  std::vector<std::uint8_t> plain(plain_size);
  // An empty vector may have no data pointer, so a one-byte dummy gives the decoder somewhere to
  // point. `decoded` goes in as the buffer capacity and comes back as the number of bytes written.
  std::uint8_t empty = 0;
  std::size_t decoded = plain_size;
  const auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded,
                                              plain.empty() ? &empty : plain.data());
  // A stream that needs more room than plain_size fails here rather than being cut short.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::unexpected(std::string("brotli stream is corrupt or larger than recorded"));
  }
  // If 100 bytes are recorded but the decoder writes only 90, the decoder reports success and the
  // mismatch is caught here.
  if (decoded != plain_size) {
    return std::unexpected(std::string("brotli stream is shorter than recorded"));
  }
  return plain;
}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view key) const {
  const AssetRecord* record = assets_.find(key);
  if (!record) return std::nullopt;
  auto plain = brotli_decompress(record->compressed, record->plain_size);
  // A decoding failure becomes nullopt, just like a missing key, so callers cannot tell the two
  // apart.
  if (!plain) return std::nullopt;
  return std::move(*plain);
}

std::vector<PolicyHash> AssetProvider::page_hashes(std::string_view page_key) const {
  std::vector<PolicyHash> hashes(assets_.global_script_hashes.begin(),
                                 assets_.global_script_hashes.end());
  auto own = assets_.hashes_of_page(page_key);
  hashes.insert(hashes.end(), own.begin(), own.end());
  return hashes;
}

}  // namespace calvex::shell
