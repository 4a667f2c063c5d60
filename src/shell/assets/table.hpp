#pragma once
// The embedded web front end as static data: brotli-compressed files keyed by
// URL path ("/index.html"), plus the policy hashes of the scripts. Generated at
// build time; a lookup hashes the key once and probes an open-addressing index.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace calvex::shell {

struct PolicyHash {
  enum class Kind { script, style };
  Kind kind = Kind::script;
  std::string_view text;  // "'sha256-<base64>'"
};

struct AssetRecord {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
  std::size_t plain_size = 0;
};

struct PageHashes {
  std::string_view page;
  std::span<const PolicyHash> hashes;
};

// FNV-1a over the key bytes; the generator uses the same function.
constexpr std::uint64_t asset_key_hash(std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

struct WebAssets {
  std::span<const AssetRecord> entries;
  // Slot i holds 0 (empty) or 1 + index into entries; size is a power of two.
  std::span<const std::uint32_t> slots;
  std::span<const PolicyHash> global_script_hashes;  // ascending text order
  std::span<const PageHashes> page_hashes;

  const AssetRecord* find(std::string_view key) const;
  std::span<const PolicyHash> hashes_of_page(std::string_view page) const;
};

}  // namespace calvex::shell
