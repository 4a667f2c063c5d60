/*
 * Tracks each web view's current load id; ids come from one counter shared by every label.
 */
#include "shell/core/page_loads.hpp"

namespace calvex::shell {

std::uint64_t PageLoads::current(std::string_view webview_label) const {
  std::lock_guard lock(mutex_);
  const auto found = loads_.find(webview_label);
  // An unknown label reads as 0, which next never hands out because it pre-increments.
  return found == loads_.end() ? 0 : found->second;
}

bool PageLoads::is_current(std::string_view webview_label, std::uint64_t load) const {
  return current(webview_label) == load;
}

void PageLoads::next(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  const auto value = ++last_;
  if (const auto found = loads_.find(webview_label); found != loads_.end()) {
    found->second = value;
  } else {
    loads_.emplace(std::string(webview_label), value);
  }
}

}  // namespace calvex::shell
