#include "shell/core/call_order.hpp"

#include <utility>

#include "shell/core/app_core.hpp"

namespace calvex::shell {

std::uint64_t CallOrder::enter(std::string_view webview_label, std::uint64_t load) {
  auto found = lines_.find(webview_label);
  if (found != lines_.end() && found->second.load != load) {
    // Only reached when a page went without its line being forgotten.
    forget(webview_label);
    found = lines_.end();
  }
  if (found == lines_.end()) {
    found = lines_.emplace(std::string(webview_label), Line{}).first;
    found->second.load = load;
  }
  return found->second.calls.take();
}

void CallOrder::ready(std::string_view webview_label, std::uint64_t load, std::uint64_t place,
                      std::move_only_function<void()> run) {
  const auto found = lines_.find(webview_label);
  if (found == lines_.end() || found->second.load != load) {
    if (run) run();  // its page has gone: nothing to keep order with
    return;
  }
  found->second.calls.ready(place, std::move(run));
  run_ready(webview_label, load);
}

void CallOrder::run_ready(std::string_view webview_label, std::uint64_t load) {
  for (;;) {
    // Looked up again each time: a call may end its page (a reload it asked for).
    const auto found = lines_.find(webview_label);
    if (found == lines_.end() || found->second.load != load) return;
    auto run = found->second.calls.next();
    if (!run) return;
    (*run)();
  }
}

void CallOrder::forget(std::string_view webview_label) {
  const auto found = lines_.find(webview_label);
  if (found == lines_.end()) return;
  auto waiting = found->second.calls.release_all();
  lines_.erase(found);
  for (auto& run : waiting) run();
}

CallTicket::CallTicket(AppHandle app, std::string webview_label, std::uint64_t load)
    : app_(std::move(app)), webview_label_(std::move(webview_label)), load_(load), held_(true) {
  place_ = app_.core().calls.enter(webview_label_, load_);
}

CallTicket::CallTicket(CallTicket&& other) noexcept
    : app_(std::move(other.app_)),
      webview_label_(std::move(other.webview_label_)),
      load_(other.load_),
      place_(other.place_),
      held_(std::exchange(other.held_, false)) {}

CallTicket& CallTicket::operator=(CallTicket&& other) noexcept {
  if (this != &other) {
    give_up();
    app_ = std::move(other.app_);
    webview_label_ = std::move(other.webview_label_);
    load_ = other.load_;
    place_ = other.place_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

CallTicket::~CallTicket() { give_up(); }

void CallTicket::ready(std::move_only_function<void()> run) && {
  if (!held_) {
    if (run) run();
    return;
  }
  held_ = false;
  app_.core().calls.ready(webview_label_, load_, place_, std::move(run));
}

void CallTicket::give_up() noexcept {
  if (!held_) return;
  held_ = false;
  try {
    auto give = [app = app_, label = std::move(webview_label_), load = load_, place = place_] {
      app.core().calls.ready(label, load, place, {});
    };
    const auto loop = app_.main_loop();
    if (!loop) return;  // the application is gone, and its lines with it
    if (loop->on_main_thread()) {
      give();
    } else {
      loop->post(std::move(give));
    }
  } catch (...) {
    // Only an exhausted heap gets here; the line then waits for the page to go.
  }
}

}  // namespace calvex::shell
