// How much of a response the HTTP client holds: an unread body only its
// window, the bodies of a page together only their budget, while the server
// waits; and a body the page does read still arrives whole.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/posix_support.hpp"
#include "shell/support/http_transfers.hpp"
#include "shell/support/slow_servers.hpp"

namespace calvex::shell {
namespace {

using platform::testing::wait_until;
using testing::Body;
using testing::Head;
using testing::read_body;
using testing::start;
using testing::StreamingServer;

::testing::AssertionResult is_pattern(const std::vector<std::uint8_t>& bytes, std::size_t size) {
  if (bytes.size() != size) return ::testing::AssertionFailure() << bytes.size() << " bytes, not " << size;
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != StreamingServer::pattern_byte(i)) return ::testing::AssertionFailure() << "byte " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

TEST(HttpBody, UnreadBodyHoldsOnlyItsWindowAndArrivesWholeWhenRead) {
  constexpr std::size_t size = 16u << 20;
  StreamingServer server(size);
  TransferLoop loop;
  const HttpLimits limits{.unread_window = 128u << 10};
  auto budget = std::make_shared<BodyBudget>(limits.page_body_budget);
  std::promise<Head> head;
  auto transfer = start(loop, {{"url", server.url("/big")}}, head, limits, budget);
  ASSERT_TRUE(head.get_future().get());

  ASSERT_TRUE(wait_until([&] { return server.waiting_writers() == 1; })) << "the client reads on";
  EXPECT_LE(budget->held(), limits.unread_window);

  auto body = read_body(*transfer);
  ASSERT_TRUE(body) << body.error();
  EXPECT_TRUE(is_pattern(body->bytes, size));
}

TEST(HttpBody, BodiesOfAPageShareOneBudgetAndAreAllReadWhole) {
  constexpr std::size_t size = 1u << 20, count = 24;
  StreamingServer server(size);
  TransferLoop loop;
  // Smaller than one body: reads take turns, the oldest first.
  const HttpLimits limits{.unread_window = 64u << 10, .page_body_budget = 256u << 10};
  auto budget = std::make_shared<BodyBudget>(limits.page_body_budget);
  std::vector<std::promise<Head>> heads(count);
  std::vector<std::shared_ptr<TransferControl>> transfers;
  for (auto& head : heads) transfers.push_back(start(loop, {{"url", server.url("/body")}}, head, limits, budget));
  for (auto& head : heads) ASSERT_TRUE(head.get_future().get());

  ASSERT_TRUE(wait_until([&] { return server.waiting_writers() == static_cast<int>(count); }));
  // Each read in flight may bring one more chunk than the budget allows.
  EXPECT_LE(budget->held(), limits.page_body_budget + count * (64u << 10));

  std::vector<std::promise<Body>> bodies(count);
  for (std::size_t i = 0; i < count; ++i) {
    transfers[i]->read_body([&promise = bodies[i]](Body body) { promise.set_value(std::move(body)); });
  }
  for (auto& promise : bodies) {
    auto body = promise.get_future().get();
    ASSERT_TRUE(body) << body.error();
    EXPECT_TRUE(is_pattern(body->bytes, size));
  }
  EXPECT_EQ(budget->held(), 0u) << "every byte is given back once its read is done with";
}

TEST(HttpBody, BodyLeftUnreadIsStoppedWithoutReadingItsRest) {
  StreamingServer endless(std::nullopt);
  TransferLoop loop;
  std::promise<Head> head;
  auto transfer = start(loop, {{"url", endless.url("/endless")}}, head);
  ASSERT_TRUE(head.get_future().get());
  ASSERT_TRUE(wait_until([&] { return endless.waiting_writers() == 1; }));

  transfer->cancel();
  ASSERT_TRUE(wait_until([&] { return endless.closed_by_client() == 1; }));
  auto body = read_body(*transfer);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "request cancelled");
}

TEST(HttpBody, UnreadBodyStillEndsAtTheTotalTimeLimit) {
  StreamingServer endless(std::nullopt);
  TransferLoop loop;
  std::promise<Head> head;
  auto transfer = start(loop, {{"url", endless.url("/endless")}}, head, {.total_timeout = std::chrono::seconds(1)});
  ASSERT_TRUE(head.get_future().get());
  ASSERT_TRUE(wait_until([&] { return endless.closed_by_client() == 1; }));
  auto body = read_body(*transfer);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "error sending request for url (" + endless.url("/endless") + "): operation timed out");
}

}  // namespace
}  // namespace calvex::shell
