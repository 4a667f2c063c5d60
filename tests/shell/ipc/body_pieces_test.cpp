// A body kept in the pieces it came in joins to the same bytes, in order,
// while the pieces' own buffers are held only as long as the body is.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "shell/ipc/body_pieces.hpp"

namespace calvex::shell {
namespace {

TEST(BodyPieces, JoinsWhatCameInOrderAndHoldsItsPieces) {
  auto first = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  auto second = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{4, 5});
  const std::weak_ptr<const std::vector<std::uint8_t>> watched = first;
  {
    BodyPieces body;
    body.append(first, std::span<const std::uint8_t>(*first).subspan(1));
    body.append(second, {});  // nothing that came counts as no piece
    body.append(second, *second);
    first.reset();
    EXPECT_FALSE(watched.expired()) << "the body keeps its pieces";
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ(body.join(), (std::vector<std::uint8_t>{2, 3, 4, 5}));
  }
  EXPECT_TRUE(watched.expired());

  EXPECT_EQ(BodyPieces(std::vector<std::uint8_t>{7, 8}).join(), (std::vector<std::uint8_t>{7, 8}));
  EXPECT_EQ(BodyPieces().size(), 0u);
  EXPECT_TRUE(BodyPieces(std::vector<std::uint8_t>{}).join().empty());
}

}  // namespace
}  // namespace calvex::shell
