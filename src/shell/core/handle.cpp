#include "shell/core/handle.hpp"

#include "shell/core/app_core.hpp"
#include "shell/core/exit.hpp"

#include <optional>

namespace calvex::shell {

StateStore& AppHandle::states() const { return core_->states; }

namespace {

std::expected<void, std::string> emit_where(const std::shared_ptr<AppCore>& core,
                                            std::optional<std::string> webview_label,
                                            std::string_view event, std::string_view payload_json) {
  if (!is_valid_event_name(event)) return std::unexpected(invalid_event_name_text(event));
  auto payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) {
    return std::unexpected("the payload of event `" + std::string(event) + "` is not valid JSON");
  }
  if (!core->runtime) return std::unexpected(std::string("the application is not running"));
  core->runtime->post([core, webview_label = std::move(webview_label), event = std::string(event),
                       payload = std::move(payload)] {
    for (const auto& delivery : core->events.deliveries(event, payload)) {
      if (webview_label && delivery.webview_label != *webview_label) continue;
      core->runtime->evaluate_script(delivery.webview_label, delivery.script);
    }
  });
  return {};
}

}  // namespace

std::expected<void, std::string> AppHandle::emit(std::string_view event,
                                                 std::string_view payload_json) const {
  return emit_where(core_, std::nullopt, event, payload_json);
}

std::expected<void, std::string> AppHandle::emit_to(std::string_view webview_label,
                                                    std::string_view event,
                                                    std::string_view payload_json) const {
  return emit_where(core_, std::string(webview_label), event, payload_json);
}

void AppHandle::spawn_blocking(std::move_only_function<void()> job) const {
  core_->tasks.spawn(std::move(job));
}

void AppHandle::run_on_main_thread(std::move_only_function<void()> task) const {
  core_->runtime->post(std::move(task));
}

void AppHandle::exit(int exit_code) const {
  run_on_main_thread([handle = *this, exit_code] { request_exit(handle, exit_code); });
}

const AppContext& AppHandle::context() const { return *core_->context; }

std::shared_ptr<MainLoop> AppHandle::main_loop() const { return core_->runtime; }

Runtime& AppHandle::runtime() const { return *core_->runtime; }

std::shared_ptr<Window> AppHandle::window(std::string_view label) const {
  return core_->runtime->window(label);
}

Plugin* AppCore::find_plugin(std::string_view name) const {
  for (const auto& p : core_plugins) {
    if (p->name() == name) return p.get();
  }
  return plugins.find(name);
}

void AppCore::page_gone(std::string_view webview_label) {
  events.forget_webview(webview_label);
  for (const auto& p : core_plugins) p->page_gone(webview_label);
  for (const auto& p : plugins.plugins()) p->page_gone(webview_label);
}

}  // namespace calvex::shell
