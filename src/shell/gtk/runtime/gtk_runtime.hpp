/*
 * GtkRuntime implements Runtime for GTK: it holds the web context, the open windows and the events
 * sink. The thread that constructs it is taken as the main thread. Windows are shared pointers, so
 * a window can be taken off the list and still live until a posted task releases it. The events
 * pointer is null until run() sets it, and each forwarding method checks it.
 */
#pragma once
// The backend's Runtime: the GTK main loop, the web context and the windows.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/handle.hpp"
#include "shell/core/runtime.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/runtime/runtime.hpp"

namespace calvex::shell::gtk {

class AppWindow;

class GtkRuntime final : public Runtime {
 public:
  GtkRuntime(AppHandle app, RuntimeOptions options, GObjectPtr<WebKitWebContext> context);
  ~GtkRuntime() override;

  void post(std::move_only_function<void()> task) override;
  bool on_main_thread() const override;
  std::expected<void, std::string> create_window(const WindowSettings& settings) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::string> webview_labels() const override;
  void evaluate_script(std::string_view webview_label, const std::string& script) override;
  int run(RuntimeEvents& events) override;
  void quit(int exit_code) override;

  // Called by the windows.
  void window_event(const std::string& label, WindowEventKind kind);
  void window_destroyed(const std::string& label);
  void page_loaded(const std::string& webview_label);

  const AppHandle& app() const { return app_; }
  const RuntimeOptions& options() const { return options_; }
  WebKitWebContext* web_context() const { return context_.get(); }
  // The web view WebDriver's session drives: the first window's.
  WebKitWebView* automation_web_view() const;

 private:
  std::shared_ptr<AppWindow> find(std::string_view label) const;

  AppHandle app_;
  RuntimeOptions options_;
  GObjectPtr<WebKitWebContext> context_;
  // Recorded at construction; on_main_thread compares the calling thread with it.
  std::thread::id main_thread_;
  // Kept in creation order; find and automation_web_view depend on that order.
  std::vector<std::shared_ptr<AppWindow>> windows_;
  // Not owned; it is only valid while run() is on the stack.
  RuntimeEvents* events_ = nullptr;
  bool quitting_ = false;
  int exit_code_ = 0;
  SourceId sigint_;
  SourceId sigterm_;
  SourceId sighup_;
};

}  // namespace calvex::shell::gtk
