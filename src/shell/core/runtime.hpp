#pragma once
// What the framework needs of a windowing backend (GTK + WebKitGTK here). The
// backend owns windows and web views; everything else lives in the portable
// core. All members but those of MainLoop run on the main thread.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/main_loop.hpp"
#include "shell/core/run_event.hpp"
#include "shell/context/window.hpp"
#include "shell/core/window_facts.hpp"

namespace calvex::shell {

// One native window with its web view. Used by the window plugin.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;  // does nothing when the window is not maximizable
  virtual void close() = 0;            // as if the user closed it
  // Asks the window's pages whether they may be left, as before a reload:
  // a page with unsaved input may ask the user. `answer` runs on the main
  // thread, true when they may. A backend whose pages cannot ask answers true.
  virtual void ask_to_leave(std::move_only_function<void(bool may_leave)> answer) { answer(true); }
  // Starts moving the window with the pointer button that is held down.
  virtual std::expected<void, std::string> start_dragging() = 0;
  virtual bool is_maximized() const = 0;
  virtual std::string title() const = 0;
  // What the window plugin's other queries report; none when the backend cannot tell.
  virtual std::optional<WindowFacts> facts() const { return std::nullopt; }
};

// Where the backend reports what happens; implemented by the core.
class RuntimeEvents {
 public:
  virtual ~RuntimeEvents() = default;
  virtual void loop_started() = 0;
  virtual void window_event(const std::string& label, WindowEventKind kind) = 0;
  virtual void last_window_closed() = 0;
  virtual void exit_signal() = 0;  // SIGINT/SIGTERM/SIGHUP
  // A page (re)loaded in the web view: what the previous page made is released.
  virtual void page_loaded(const std::string& webview_label) = 0;
};

class Runtime : public MainLoop {
 public:
  virtual std::expected<void, std::string> create_window(const WindowSettings& settings) = 0;
  // Null when there is no window of that label.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::vector<std::string> webview_labels() const = 0;
  // Evaluates `script` in the main frame of the web view.
  virtual void evaluate_script(std::string_view webview_label, const std::string& script) = 0;
  // Runs the loop until quit(); returns quit's code. Asked from inside a loop that a
  // dialog runs and that does not return, quit() ends the process with its code instead.
  virtual int run(RuntimeEvents& events) = 0;
  virtual void quit(int exit_code) = 0;
};

}  // namespace calvex::shell
