/*
 * Builds a table of the embedded assets plus one record, `/plain.html`, holding the
 * Brotli-compressed empty page and its uncompressed size, then rebuilds the open-addressing slot
 * index over every record. The records and slots live in static vectors that each call overwrites.
 */
#include "plain_page.hpp"

#include <brotli/encode.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace calvex::bench {

namespace {

constexpr std::string_view plain_html =
    "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>plain</title></head>"
    "<body></body></html>";

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                             &size, out.data())) {
    throw std::runtime_error("cannot compress the plain page");
  }
  out.resize(size);
  return out;
}

}  // namespace

shell::WebAssets with_plain_page(shell::WebAssets assets) {
  // Compressed once, on the first call.
  static const std::vector<std::uint8_t> compressed = compress(plain_html);
  static std::vector<shell::AssetRecord> entries;
  static std::vector<std::uint32_t> slots;

  entries.assign(assets.entries.begin(), assets.entries.end());
  entries.push_back({"/plain.html", compressed, plain_html.size()});
  // The same open addressing as the generated index, at most half full.
  std::size_t size = 1;
  while (size < entries.size() * 2) size *= 2;
  slots.assign(size, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Size is a power of two, so masking with size - 1 wraps; five records give size 16. Slots
    // store index + 1, keeping 0 for empty.
    std::size_t slot = shell::asset_key_hash(entries[i].key) & (size - 1);
    while (slots[slot] != 0) slot = (slot + 1) & (size - 1);
    slots[slot] = static_cast<std::uint32_t>(i + 1);
  }
  assets.entries = entries;
  assets.slots = slots;
  return assets;
}

}  // namespace calvex::bench
