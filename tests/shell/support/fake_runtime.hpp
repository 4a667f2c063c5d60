/*
 * FakeRuntime stands in for the real runtime. create_window adds a FakeWindow record under the
 * requested label, and window() and webview_labels() read those records back. run() calls
 * loop_started and then the test's script, and it returns whatever code quit() last stored. Tasks
 * posted from any thread are held under a mutex until drain() runs them on the test's thread.
 * fake_factory gives the same shared instance to each caller.
 */
#pragma once
// A backend without a display: posted tasks wait in a queue until the test
// drains it; windows are records; evaluated scripts are kept.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/builder.hpp"
#include "shell/plugins/core_plugins.hpp"
#include "shell/core/runtime.hpp"

namespace calvex::shell::testing {

// Every window action succeeds and changes nothing: the window never reports itself maximized, and
// its title is its label.
class FakeWindow final : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void minimize() override {}
  void toggle_maximize() override {}
  void close() override {}
  std::expected<void, std::string> start_dragging() override { return {}; }
  bool is_maximized() const override { return false; }
  std::string title() const override { return label_; }

 private:
  std::string label_;
};

class FakeRuntime final : public Runtime {
 public:
  void post(std::move_only_function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // The main thread is whichever thread constructed the runtime, as main_ records it at
  // construction.
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }

  // Runs queued tasks (and what they queue) on the calling thread.
  std::size_t drain() {
    // Each task runs outside the lock, so it can post more tasks without deadlocking. Those new
    // tasks run in the same drain, and the return value counts all of them.
    std::size_t ran = 0;
    for (;;) {
      std::move_only_function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return ran;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
  }

  std::expected<void, std::string> create_window(const WindowSettings& settings) override {
    // Setting fail_window_creation lets a test simulate a failure; in that case no window is
    // recorded.
    if (fail_window_creation) return std::unexpected(std::string("no display"));
    windows.push_back(std::make_shared<FakeWindow>(settings.label));
    return {};
  }
  std::shared_ptr<Window> window(std::string_view label) override {
    // create_window does not check labels, so duplicates can exist and the first match wins. The
    // result is nullptr when no window matches.
    for (auto& w : windows) {
      if (w->label() == label) return w;
    }
    return nullptr;
  }
  std::vector<std::string> webview_labels() const override {
    std::vector<std::string> labels;
    for (auto& w : windows) labels.push_back(w->label());
    return labels;
  }
  void evaluate_script(std::string_view webview_label, const std::string& script) override {
    scripts.push_back({std::string(webview_label), script});
  }
  // Plays the loop: started, then whatever the test scripted, then returns.
  int run(RuntimeEvents& events) override {
    // The pointer is kept so a test can fire more events after run returns. It stays valid only
    // while the caller's events object lives.
    this->events = &events;
    events.loop_started();
    if (script_after_start) script_after_start(events);
    // The result is -1 unless quit was called before this point, for example from
    // script_after_start.
    return exit_code;
  }
  // Nothing stops here: quits counts the calls and the last code wins.
  void quit(int code) override {
    ++quits;
    exit_code = code;
  }

  std::vector<std::shared_ptr<FakeWindow>> windows;
  std::vector<std::pair<std::string, std::string>> scripts;
  std::function<void(RuntimeEvents&)> script_after_start;
  RuntimeEvents* events = nullptr;
  bool fail_window_creation = false;
  int quits = 0;
  int exit_code = -1;

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> tasks_;
};

// A factory handing out `runtime`.
inline RuntimeFactory fake_factory(std::shared_ptr<FakeRuntime> runtime) {
  // The AppHandle is ignored, and every call returns the same runtime.
  return [runtime](const AppHandle&) -> std::expected<std::shared_ptr<Runtime>, std::string> {
    return runtime;
  };
}

}  // namespace calvex::shell::testing
