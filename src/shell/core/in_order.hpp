#pragma once
// Work that leaves in the order its places were taken, whatever order it becomes ready
// in: a place taken early holds back the places after it until its own work is ready or
// given up. The one in-order line under a page's calls and the window's events; its
// owner decides the thread (a lock, or the main loop alone).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace calvex::shell {

class InOrder {
 public:
  using Work = std::move_only_function<void()>;

  // The next place at the end of the line.
  std::uint64_t take() { return next_++; }
  // The work of `place` is ready; empty work gives the place up.
  void ready(std::uint64_t place, Work work);
  // The work at the head once it is ready (places given up are passed over), or none
  // while the head still waits.
  std::optional<Work> next();
  // Everything ready but held back, in the order of its places; the line is done with.
  std::vector<Work> release_all();

 private:
  std::uint64_t next_ = 0;  // the place the next taker gets
  std::uint64_t head_ = 0;  // the place that leaves next
  std::map<std::uint64_t, Work> ready_;
};

}  // namespace calvex::shell
