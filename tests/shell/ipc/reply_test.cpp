// One reply per invocation, also when many threads race; replies from other
// threads reach the responder on the main loop only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "shell/support/fake_runtime.hpp"
#include "shell/core/task_pool.hpp"
#include "shell/ipc/reply.hpp"

namespace calvex::shell {
namespace {

TEST(ReplyChannel, AnswersOnceAndLaterRepliesDeliverNothing) {
  auto loop = std::make_shared<testing::FakeRuntime>();
  std::vector<InvokeResponse> delivered;
  ReplyChannel reply(loop, [&](InvokeResponse r) { delivered.push_back(std::move(r)); });
  auto kept = reply.share();

  EXPECT_TRUE(reply.resolve("\"1.1.0\""));
  EXPECT_FALSE(reply.reject_text("late"));
  EXPECT_FALSE(kept.send({InvokeResponse::Kind::not_found, "\"x\""}));
  EXPECT_TRUE(kept.answered());
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].kind, InvokeResponse::Kind::resolved);
  EXPECT_EQ(delivered[0].json, "\"1.1.0\"");
}

TEST(ReplyChannel, ErrorTextsTravelUnchanged) {
  auto loop = std::make_shared<testing::FakeRuntime>();
  std::string json;
  ReplyChannel reply(loop, [&](InvokeResponse r) { json = r.json; });
  reply.reject_text("Installation fehlgeschlagen — „Calvex“ …");
  EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), "Installation fehlgeschlagen — „Calvex“ …");
}

TEST(ReplyChannel, RacingThreadsDeliverExactlyOneReplyOnTheLoop) {
  auto loop = std::make_shared<testing::FakeRuntime>();
  std::atomic<int> delivered = 0;
  std::thread::id delivered_on;
  ReplyChannel reply(loop, [&](InvokeResponse) {
    ++delivered;
    delivered_on = std::this_thread::get_id();
  });
  std::atomic<int> accepted = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, channel = reply.share()]() mutable {
      if (channel.resolve("null")) ++accepted;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(delivered, 0) << "a reply from another thread must wait for the loop";
  loop->drain();
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(delivered_on, std::this_thread::get_id());
}

TEST(ReplyChannel, MovedFromChannelAnswersNothing) {
  auto loop = std::make_shared<testing::FakeRuntime>();
  int delivered = 0;
  ReplyChannel reply(loop, [&](InvokeResponse) { ++delivered; });
  ReplyChannel taken = std::move(reply);
  EXPECT_FALSE(reply.resolve("null"));  // NOLINT(bugprone-use-after-move): the point of the test
  EXPECT_TRUE(taken.resolve("null"));
  EXPECT_EQ(delivered, 1);
}

// A call whose every handle goes unanswered still settles: rejected with a
// text of its own, on the loop, whichever thread dropped it (the responder
// holds the engine's request, which is the loop's to release).
TEST(ReplyChannel, ASlotDroppedUnansweredRejectsItsCallOnTheLoop) {
  auto loop = std::make_shared<testing::FakeRuntime>();
  struct Delivered {
    std::vector<InvokeResponse> responses;
    std::vector<std::thread::id> threads;
  };
  auto delivered = std::make_shared<Delivered>();
  auto channel = [&] {
    return ReplyChannel(loop, [delivered](InvokeResponse r) {
      delivered->responses.push_back(std::move(r));
      delivered->threads.push_back(std::this_thread::get_id());
    });
  };
  {
    TaskPool pool(2);
    // A blocking job that fails after taking the call, and one that answers.
    pool.spawn([reply = channel()]() mutable {
      (void)reply;
      throw std::runtime_error("the job failed");
    });
    pool.spawn([reply = channel()]() mutable { reply.resolve("null"); });
  }  // joins the pool: both jobs are over
  {
    auto kept = channel();
    auto second = kept.share();
  }  // every handle of an unanswered slot gone, on the loop's own thread
  EXPECT_TRUE(delivered->responses.empty()) << "only the loop runs a responder";
  loop->drain();
  ASSERT_EQ(delivered->responses.size(), 3u) << "each call settles once";
  int dropped = 0;
  for (std::size_t i = 0; i < delivered->responses.size(); ++i) {
    EXPECT_EQ(delivered->threads[i], std::this_thread::get_id());
    const auto& r = delivered->responses[i];
    if (r.kind == InvokeResponse::Kind::rejected) {
      ++dropped;
      EXPECT_EQ(r.json, json_string(dropped_reply_text));
    } else {
      EXPECT_EQ(r.json, "null");
    }
  }
  EXPECT_EQ(dropped, 2);
}

}  // namespace
}  // namespace calvex::shell
