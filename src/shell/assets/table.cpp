/*
 * Finds an asset by probing the generated index linearly from its key hash, and finds a page's
 * hash list by a linear scan.
 */
#include "shell/assets/table.hpp"

namespace calvex::shell {

const AssetRecord* WebAssets::find(std::string_view key) const {
  if (slots.empty()) return nullptr;
  // The mask works only because the slot count is a power of two. Probing stops at an empty slot
  // or after visiting every slot, so a full table without the key still ends. With 8 slots and a
  // hash ending in 6, the slots tried are 6, 7, 0 and onward.
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = asset_key_hash(key) & mask;
  for (std::size_t probes = 0; probes < slots.size(); ++probes) {
    const std::uint32_t entry = slots[slot];
    if (entry == 0) return nullptr;
    if (entries[entry - 1].key == key) return &entries[entry - 1];
    slot = (slot + 1) & mask;
  }
  return nullptr;
}

std::span<const PolicyHash> WebAssets::hashes_of_page(std::string_view page) const {
  for (const auto& entry : page_hashes) {
    // The first entry for the page wins, and an unknown page gets an empty span.
    if (entry.page == page) return entry.hashes;
  }
  return {};
}

}  // namespace calvex::shell
