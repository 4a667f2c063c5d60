#pragma once
// What the response bodies of one page may hold together. Transfers read a
// body ahead only up to a small window until the page asks for it; a body the
// page is reading grows while the page's bodies hold less than the budget, and
// the page's oldest read always may grow, so reads finish one after another
// instead of starving each other. A transfer that may not grow waits for the
// budget to free (the server waits with it): bounded memory without an error.
// Any thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace calvex::shell {

class BodyBudget : public std::enable_shared_from_this<BodyBudget> {
 public:
  using ReaderId = std::uint64_t;

  explicit BodyBudget(std::size_t limit) : limit_(limit) {}

  // Whether a body may take in more bytes: one not being read while the page
  // is under its budget, one being read also when it is the oldest read.
  // When it may not, `resume` runs (once, on the thread that frees the
  // budget) the next time bytes are removed or a read stops; a later wait of
  // the same id replaces it.
  bool may_grow_or_wait(ReaderId id, bool reading, std::function<void()> resume);

  void add(std::size_t bytes);
  void remove(std::size_t bytes);
  void start_reading(ReaderId id);
  void stop_reading(ReaderId id);

  // The body of `id` went: no more waiting and no more reading.
  void forget(ReaderId id);

  std::size_t held() const;

  // Bytes held by a body on its way to the page; given back when it goes.
  class Hold {
   public:
    Hold() = default;
    Hold(std::shared_ptr<BodyBudget> budget, std::size_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
    Hold(Hold&& other) noexcept : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}
    Hold& operator=(Hold&&) = delete;
    ~Hold() {
      if (budget_) budget_->remove(bytes_);
    }

   private:
    std::shared_ptr<BodyBudget> budget_;
    std::size_t bytes_ = 0;
  };

 private:
  void wake_all(std::unique_lock<std::mutex>& lock);

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::size_t held_ = 0;
  std::deque<ReaderId> readers_;  // oldest first
  std::map<ReaderId, std::function<void()>> waiting_;
};

}  // namespace calvex::shell
