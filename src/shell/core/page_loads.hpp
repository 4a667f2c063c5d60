#pragma once
// Which load of each web view's page is current. A call remembers the load it
// came from when it reaches the host; whatever it would make for its page
// (a listener, an open request, a line reader) is not made once that page
// has committed another load or its window has closed, even though the next
// page carries the same label. Any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace calvex::shell {

class PageLoads {
 public:
  // The load now shown in the web view.
  std::uint64_t current(std::string_view webview_label) const;
  bool is_current(std::string_view webview_label, std::uint64_t load) const;
  // Main thread: the web view committed a new load, or went with its window.
  void next(std::string_view webview_label);

 private:
  mutable std::mutex mutex_;
  // Never reused, so that a window closed and made again under its label
  // does not bring back the loads of the first one.
  std::uint64_t last_ = 0;
  std::map<std::string, std::uint64_t, std::less<>> loads_;
};

}  // namespace calvex::shell
