#pragma once
// A call's body as it arrived, in the pieces it came in. Gathering them costs
// the main loop no copy of what came before (a growing buffer would copy the
// whole body again each time it doubles, tens of MiB in one turn); the worker
// that parses a large body joins them. Any thread, one at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace calvex::shell {

class BodyPieces {
 public:
  BodyPieces() = default;
  explicit BodyPieces(std::vector<std::uint8_t> whole);

  // `bytes` stay valid as long as `owner` lives.
  void append(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes);
  std::size_t size() const { return size_; }

  // The body in one buffer.
  std::vector<std::uint8_t> join() const;

 private:
  struct Piece {
    std::shared_ptr<const void> owner;
    std::span<const std::uint8_t> bytes;
  };
  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
};

}  // namespace calvex::shell
