#pragma once
// Events of the running application, handed to the run-event callback on the
// main thread in the order they happen.

#include <string>

namespace calvex::shell {

enum class WindowEventKind {
  close_requested,  // the user or a page asked the window to close
  destroyed,        // the window is gone
  focused,
  unfocused,
  resized,
  moved,
};

struct RunEvent {
  enum class Kind {
    ready,           // the loop runs; windows were created and the set-up hook ran
    window_event,    // see `window_event` and `label`
    exit_requested,  // the last window closed or an exit was asked for
    exit,            // the loop ends after this; seen exactly once
  };
  Kind kind = Kind::ready;
  std::string label;                                        // window events
  WindowEventKind window_event = WindowEventKind::focused;  // window events
  int exit_code = 0;                                        // exit_requested, exit

  static RunEvent ready() { return {}; }
  static RunEvent window(std::string label, WindowEventKind kind) {
    return {Kind::window_event, std::move(label), kind, 0};
  }
  static RunEvent exit_request(int code) {
    return {Kind::exit_requested, {}, WindowEventKind::focused, code};
  }
  static RunEvent exit_now(int code) { return {Kind::exit, {}, WindowEventKind::focused, code}; }
};

}  // namespace calvex::shell
