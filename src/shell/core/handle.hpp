#pragma once
// The handle of the running application: cheap to clone (clones share the
// application), usable from any thread. Through it the host reaches managed
// state, emits events, runs blocking jobs and work on the main loop.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/core/fatal.hpp"
#include "shell/core/state.hpp"

namespace calvex::shell {

struct AppContext;
struct AppCore;
class MainLoop;
class Runtime;
class Window;

class EventTurn;

class AppHandle {
 public:
  AppHandle() = default;  // empty: no application behind it until one is assigned
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // The managed value of type T, or null when none is managed.
  template <typename T>
  std::shared_ptr<T> state() const {
    return states().get<T>();
  }

  // Registers a value of type T; a second value of the same type is fatal.
  template <typename T>
  void manage(T value) const {
    manage(std::make_shared<T>(std::move(value)));
  }
  // For a type that cannot be moved: the value made in place.
  template <typename T>
  void manage(std::shared_ptr<T> value) const {
    if (!states().manage(std::move(value))) {
      throw FatalError(already_managed_text(StateTypeName<T>::get()));
    }
  }

  StateStore& states() const;

  // Sends `event` with the JSON text `payload_json` to every page listening
  // to it. Any thread; delivery happens on the main loop and is not awaited.
  // Fails for an invalid event name or a payload that is not JSON.
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload_json) const;
  // The same, only to the listeners of the web view `webview_label`.
  std::expected<void, std::string> emit_to(std::string_view webview_label, std::string_view event,
                                           std::string_view payload_json) const;
  // Either of the two with a payload already parsed (nullopt: every page). The calling thread encodes it and
  // builds the delivery scripts, so a large payload belongs on a worker.
  std::expected<void, std::string> emit_value(std::optional<std::string_view> webview_label,
                                              std::string_view event,
                                              const nlohmann::ordered_json& payload) const;
  // The same in a turn taken earlier (take_event_turn), where the emit reached
  // the host: its listeners get it after the emits of every earlier turn.
  std::expected<void, std::string> emit_value(std::optional<std::string_view> webview_label,
                                              std::string_view event,
                                              const nlohmann::ordered_json& payload,
                                              EventTurn turn) const;
  EventTurn take_event_turn() const;

  // Runs `job` on the blocking-task pool.
  void spawn_blocking(std::move_only_function<void()> job) const;

  // Runs `task` on the main loop (later, also when called from it).
  void run_on_main_thread(std::move_only_function<void()> task) const;

  // Ends the application: exit requested, then exit, from the main loop.
  void exit(int exit_code) const;

  const AppContext& context() const;
  std::shared_ptr<MainLoop> main_loop() const;

  // Main thread only: the backend and its windows.
  Runtime& runtime() const;
  std::shared_ptr<Window> window(std::string_view label) const;

  AppCore& core() const { return *core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace calvex::shell
