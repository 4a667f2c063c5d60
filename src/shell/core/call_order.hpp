#pragma once
// A page's calls run in the order they reached the host, whatever their
// bodies cost: a call whose large body is still being read or parsed holds
// back the later calls of the same page load until it has run. One line per
// page load; a page that goes takes its line with it, and a call of that page
// that becomes ready afterwards runs at once (it then finds its page gone).
// Main thread, but for a ticket's destructor.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/core/handle.hpp"
#include "shell/core/in_order.hpp"

namespace calvex::shell {

class CallOrder {
 public:
  // A place at the end of the line of the page load.
  std::uint64_t enter(std::string_view webview_label, std::uint64_t load);
  // The call at `place` is ready to run (empty: it gave up its place). It runs
  // once every call before it has, with those after it that are ready too.
  void ready(std::string_view webview_label, std::uint64_t load, std::uint64_t place,
             std::move_only_function<void()> run);
  // The page went: calls ready but still waiting run now (and find it gone).
  void forget(std::string_view webview_label);

 private:
  struct Line {
    std::uint64_t load = 0;
    InOrder calls;
  };
  void run_ready(std::string_view webview_label, std::uint64_t load);

  std::map<std::string, Line, std::less<>> lines_;
};

// A call's place in its page's line, from the moment it reached the host.
// Dropped without being made ready (on any thread), it gives its place up on
// the main loop, so that the calls behind it are not held for ever.
class CallTicket {
 public:
  CallTicket() = default;
  // Main thread.
  CallTicket(AppHandle app, std::string webview_label, std::uint64_t load);
  CallTicket(CallTicket&& other) noexcept;
  CallTicket& operator=(CallTicket&& other) noexcept;
  CallTicket(const CallTicket&) = delete;
  CallTicket& operator=(const CallTicket&) = delete;
  ~CallTicket();

  // Main thread: `run` goes in the call's turn, perhaps now.
  void ready(std::move_only_function<void()> run) &&;

 private:
  void give_up() noexcept;

  AppHandle app_;
  std::string webview_label_;
  std::uint64_t load_ = 0;
  std::uint64_t place_ = 0;
  bool held_ = false;
};

}  // namespace calvex::shell
