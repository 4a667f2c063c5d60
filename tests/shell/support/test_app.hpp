/*
 * A real app core, built from the default builder plus the given plugins, runs on a QueueRuntime
 * whose posted tasks wait in a queue until the test thread drains them. PluginTestApp::call puts a
 * command into an Invocation from window "main", whose reply channel is tied to that runtime. It
 * dispatches the invocation, then drains again and again until the answer is stored or ten seconds
 * pass. RecordingWindow stands in for every window: it logs each operation, and tests can set what
 * it reports.
 */
#pragma once
// The real framework core with the program's generated context and a backend
// without a display, for calling plugin commands exactly as a page does:
// through the access check, with answers marshalled to the "main loop" (the
// test's thread, which drains it).

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/app_core.hpp"
#include "shell/core/builder.hpp"
#include "shell/plugins/core_plugins.hpp"
#include "shell/core/runtime.hpp"
#include "shell/support/context_generated.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/dispatch.hpp"

namespace calvex::shell::plugin_testing {

// Each window operation appends its name to `operations` in call order; `maximized` flips on each
// toggle, and `drag_result` starts as success, since a default std::expected<void, E> holds a
// value.
class RecordingWindow final : public Window {
 public:
  explicit RecordingWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void minimize() override { operations.push_back("minimize"); }
  void toggle_maximize() override {
    operations.push_back("toggle_maximize");
    maximized = !maximized;
  }
  void close() override { operations.push_back("close"); }
  std::expected<void, std::string> start_dragging() override {
    operations.push_back("start_dragging");
    return drag_result;
  }
  bool is_maximized() const override { return maximized; }
  std::string title() const override { return "Calvex Desktop"; }
  // Empty unless a test sets `window_facts`.
  std::optional<WindowFacts> facts() const override { return window_facts; }

  std::vector<std::string> operations;
  bool maximized = false;
  std::expected<void, std::string> drag_result;
  std::optional<WindowFacts> window_facts;

 private:
  std::string label_;
};

// Posting may come from any thread, under the mutex; on_main_thread compares with the thread that
// built the runtime, which is the test's thread.
class QueueRuntime final : public Runtime {
 public:
  void post(std::move_only_function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  void drain() {
    // Runs until the queue is empty, so tasks that running tasks post are run in the same drain;
    // the lock is released before each task runs, so a task can post without deadlock.
    for (;;) {
      std::move_only_function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  // Never fails; window() returns the first window with the label, or nullptr.
  std::expected<void, std::string> create_window(const WindowSettings& settings) override {
    windows.push_back(std::make_shared<RecordingWindow>(settings.label));
    return {};
  }
  std::shared_ptr<Window> window(std::string_view label) override {
    for (auto& w : windows) {
      if (w->label() == label) return w;
    }
    return nullptr;
  }
  // One fixed webview, no scripts run, and run() returns 0 at once, so the test thread stays the
  // only loop.
  std::vector<std::string> webview_labels() const override { return {"main"}; }
  void evaluate_script(std::string_view, const std::string&) override {}
  int run(RuntimeEvents&) override { return 0; }
  void quit(int) override {}

  std::vector<std::shared_ptr<RecordingWindow>> windows;

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> tasks_;
};

class PluginTestApp {
 public:
  explicit PluginTestApp(std::vector<std::unique_ptr<Plugin>> plugins)
      : runtime_(std::make_shared<QueueRuntime>()) {
    Builder builder = default_builder();
    for (auto& plugin : plugins) builder.plugin(std::move(plugin));
    auto runtime = runtime_;
    // The factory hands back the same shared QueueRuntime, so the queue the app posts to is the
    // one wait_for drains.
    auto app = std::move(builder).build(
        testing::app_context(),
        [runtime](const AppHandle&) -> std::expected<std::shared_ptr<Runtime>, std::string> {
          return runtime;
        });
    // A failed build becomes an exception carrying the builder's message.
    if (!app) throw std::runtime_error(app.error());
    handle_.emplace(app->handle());
    // The window is made after the build, from the generated configuration's "main" entry, so
    // window() finds it first.
    runtime_->create_window(*testing::app_context().configuration.window("main"));
  }

  // Calls `command` as window main's page does (or a remote page) and waits
  // for the answer.
  InvokeResponse call(std::string command, nlohmann::ordered_json args = nlohmann::ordered_json::object(),
                      CallerOrigin origin = CallerOrigin::local()) {
    // Shared, so the reply callback still has valid storage if it runs after call() gave up.
    auto answer = std::make_shared<std::optional<InvokeResponse>>();
    Invocation invocation{std::move(command), std::move(args),
                          ReplyChannel(runtime_, [answer](InvokeResponse r) { *answer = std::move(r); }),
                          InvokeCaller{*handle_, "main", "main", std::move(origin),
                                       handle_->core().pages.current("main")},
                          {}};
    dispatch(std::move(invocation));
    wait_for([&] { return answer->has_value(); });
    // Reached only when wait_for hit its deadline.
    if (!answer->has_value()) throw std::runtime_error("no answer within 10 s");
    return std::move(**answer);
  }

  // Drains the loop until `done` holds or 10 s pass.
  template <typename Done>
  void wait_for(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeps 1 ms only while still unfinished, so a wait that is already satisfied after a drain
    // returns at once.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      runtime_->drain();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The window created in the constructor, since it is the first in the list.
  RecordingWindow& window() { return *runtime_->windows.front(); }
  const AppHandle& handle() const { return *handle_; }

 private:
  std::shared_ptr<QueueRuntime> runtime_;
  std::optional<AppHandle> handle_;
};

// nlohmann's parse throws if the response text is not valid JSON.
inline nlohmann::ordered_json json_of(const InvokeResponse& response) {
  return nlohmann::ordered_json::parse(response.json);
}

}  // namespace calvex::shell::plugin_testing
