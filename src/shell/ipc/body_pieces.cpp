/*
 * Keeps a body as shared-owned spans and only sums their sizes as they arrive; join is the one
 * place bytes are copied, into a buffer reserved to the exact total.
 */
#include "shell/ipc/body_pieces.hpp"

#include <algorithm>
#include <utility>

namespace calvex::shell {

BodyPieces::BodyPieces(std::vector<std::uint8_t> whole) {
  // An empty vector adds no piece, so size stays 0.
  if (whole.empty()) return;
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(whole));
  const std::span<const std::uint8_t> bytes(*owned);
  append(std::move(owned), bytes);
}

void BodyPieces::append(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  size_ += bytes.size();
  pieces_.push_back(Piece{std::move(owner), bytes});
}

std::vector<std::uint8_t> BodyPieces::join() const {
  std::vector<std::uint8_t> whole;
  whole.reserve(size_);
  for (const auto& piece : pieces_) whole.insert(whole.end(), piece.bytes.begin(), piece.bytes.end());
  return whole;
}

}  // namespace calvex::shell
