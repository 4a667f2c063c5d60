/*
 * Holds ready work by place and lets it leave only from head_ upward.
 */
#include "shell/core/in_order.hpp"

#include <utility>

namespace calvex::shell {

void InOrder::ready(std::uint64_t place, Work work) { ready_.emplace(place, std::move(work)); }

std::optional<InOrder::Work> InOrder::next() {
  // Passes over given-up places: with place 0 empty and 1 ready, head_ moves past 0 and 1's work
  // is returned.
  for (auto found = ready_.find(head_); found != ready_.end(); found = ready_.find(head_)) {
    Work work = std::move(found->second);
    ready_.erase(found);
    ++head_;
    if (work) return work;
  }
  return std::nullopt;
}

std::vector<InOrder::Work> InOrder::release_all() {
  std::vector<Work> released;
  for (auto& [place, work] : ready_) {
    if (work) released.push_back(std::move(work));
  }
  ready_.clear();
  return released;
}

}  // namespace calvex::shell
