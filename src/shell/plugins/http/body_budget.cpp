/*
 * Counts the bytes a page's bodies hold under one mutex; transfers ask before growing, report
 * bytes with add and remove, and register reads oldest first. Refused transfers park a callback,
 * run outside the lock whenever bytes are removed or a read leaves.
 */
#include "shell/plugins/http/body_budget.hpp"

#include <algorithm>
#include <vector>

namespace calvex::shell {

bool BodyBudget::may_grow_or_wait(ReaderId id, bool reading, std::function<void()> resume) {
  std::lock_guard lock(mutex_);
  // The front reader may grow even over the limit, so one read always progresses.
  if (held_ < limit_ || (reading && !readers_.empty() && readers_.front() == id)) return true;
  waiting_[id] = std::move(resume);
  return false;
}

void BodyBudget::add(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  held_ += bytes;
}

void BodyBudget::remove(std::size_t bytes) {
  std::unique_lock lock(mutex_);
  // Clamped so removing more than is held stops at zero instead of wrapping.
  held_ -= std::min(bytes, held_);
  wake_all(lock);
}

void BodyBudget::start_reading(ReaderId id) {
  std::lock_guard lock(mutex_);
  readers_.push_back(id);
}

void BodyBudget::stop_reading(ReaderId id) {
  std::unique_lock lock(mutex_);
  std::erase(readers_, id);
  wake_all(lock);
}

void BodyBudget::forget(ReaderId id) {
  std::unique_lock lock(mutex_);
  waiting_.erase(id);
  const auto before = readers_.size();
  std::erase(readers_, id);
  // Wakes only if a read actually left, since that can change which read is oldest.
  if (readers_.size() != before) wake_all(lock);
}

std::size_t BodyBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void BodyBudget::wake_all(std::unique_lock<std::mutex>& lock) {
  if (waiting_.empty()) return;
  std::vector<std::function<void()>> resume;
  for (auto& [id, callback] : waiting_) resume.push_back(std::move(callback));
  waiting_.clear();
  // The lock is released before the callbacks run, so a callback calling back into the budget
  // cannot deadlock; each woken transfer must ask again.
  lock.unlock();
  for (auto& callback : resume) callback();
}

}  // namespace calvex::shell
