/*
 * Gives the handle's callers access to the shared core, which holds the state store, task pool,
 * runtime, context and plugins. Work that touches the webviews or ends the app is posted to the
 * runtime's main loop through run_on_main_thread, so emit and exit return before their effect
 * takes place.
 */
#include "shell/app_handle.hpp"

#include "shell/app_core.hpp"
#include "shell/app_exit.hpp"

namespace calvex::shell {

StateStore& AppHandle::states() const { return core_->states; }

std::expected<void, std::string> AppHandle::emit(std::string_view event,
                                                 std::string_view payload_json) const {
  // The name and the payload are checked before the runtime, so a malformed event is reported even
  // when the app is not running. Parsing with exceptions off yields a discarded value instead of
  // throwing.
  if (!is_valid_event_name(event)) return std::unexpected(invalid_event_name_text(event));
  auto payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) {
    return std::unexpected("the payload of event `" + std::string(event) + "` is not valid JSON");
  }
  if (!core_->runtime) return std::unexpected(std::string("the application is not running"));
  // The task holds its own copies of the name and the parsed payload, since the views passed in
  // need not outlive the call. The deliveries are worked out on the main thread when the task
  // runs.
  run_on_main_thread([core = core_, event = std::string(event), payload = std::move(payload)] {
    for (const auto& delivery : core->events.deliveries(event, payload)) {
      core->runtime->evaluate_script(delivery.webview_label, delivery.script);
    }
  });
  return {};
}

void AppHandle::spawn_blocking(std::move_only_function<void()> job) const {
  core_->tasks.spawn(std::move(job));
}

void AppHandle::run_on_main_thread(std::move_only_function<void()> task) const {
  core_->runtime->post(std::move(task));
}

void AppHandle::exit(int exit_code) const {
  // The task holds a copy of the handle so that request_exit has one when the task runs.
  run_on_main_thread([handle = *this, exit_code] { request_exit(handle, exit_code); });
}

const AppContext& AppHandle::context() const { return *core_->context; }

std::shared_ptr<MainLoop> AppHandle::main_loop() const { return core_->runtime; }

Runtime& AppHandle::runtime() const { return *core_->runtime; }

std::shared_ptr<Window> AppHandle::window(std::string_view label) const {
  return core_->runtime->window(label);
}

// Core plugins are searched first, so a core plugin shadows a registered plugin of the same name.
Plugin* AppCore::find_plugin(std::string_view name) const {
  for (const auto& p : core_plugins) {
    if (p->name() == name) return p.get();
  }
  return plugins.find(name);
}

}  // namespace calvex::shell
