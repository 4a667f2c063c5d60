/*
 * Implements the handle's operations on the shared AppCore, chiefly emitting events. emit and
 * emit_to check the name, parse the JSON text and go through emit_value, which takes a turn,
 * builds the per-web-view scripts on the calling thread and hands them to the main loop in turn
 * order. page_gone releases what a departed page made.
 */
#include "shell/core/handle.hpp"

#include "shell/core/app_core.hpp"
#include "shell/core/event_order.hpp"
#include "shell/core/exit.hpp"

#include <optional>

namespace calvex::shell {

StateStore& AppHandle::states() const { return core_->states; }

namespace {

std::expected<nlohmann::ordered_json, std::string> event_payload(std::string_view event,
                                                                std::string_view payload_json) {
  // With exceptions off, parse returns a discarded value instead of throwing, which becomes the
  // error text.
  auto payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) {
    return std::unexpected("the payload of event `" + std::string(event) + "` is not valid JSON");
  }
  return payload;
}

}  // namespace

std::expected<void, std::string> AppHandle::emit(std::string_view event,
                                                 std::string_view payload_json) const {
  if (!is_valid_event_name(event)) return std::unexpected(invalid_event_name_text(event));
  const auto payload = event_payload(event, payload_json);
  if (!payload) return std::unexpected(payload.error());
  return emit_value(std::nullopt, event, *payload);
}

std::expected<void, std::string> AppHandle::emit_to(std::string_view webview_label,
                                                    std::string_view event,
                                                    std::string_view payload_json) const {
  if (!is_valid_event_name(event)) return std::unexpected(invalid_event_name_text(event));
  const auto payload = event_payload(event, payload_json);
  if (!payload) return std::unexpected(payload.error());
  return emit_value(webview_label, event, *payload);
}

std::expected<void, std::string> AppHandle::emit_value(std::optional<std::string_view> webview_label,
                                                       std::string_view event,
                                                       const nlohmann::ordered_json& payload) const {
  // The turn is taken at the moment this emit reaches the host; any early return below drops it
  // unused, giving its place up.
  return emit_value(webview_label, event, payload, take_event_turn());
}

EventTurn AppHandle::take_event_turn() const { return EventTurn(*this); }

std::expected<void, std::string> AppHandle::emit_value(std::optional<std::string_view> webview_label,
                                                       std::string_view event,
                                                       const nlohmann::ordered_json& payload,
                                                       EventTurn turn) const {
  if (!is_valid_event_name(event)) return std::unexpected(invalid_event_name_text(event));
  if (!core_->runtime) return std::unexpected(std::string("the application is not running"));
  // The payload is encoded once, here, and the scripts are built here too:
  // the main loop only hands them to the pages, in the order of the turns.
  auto deliveries = core_->events.deliveries(event, event_payload_literal(payload));
  // emit_to builds every delivery and removes those of other web views: listeners in views a and b
  // with label b leave one delivery.
  if (webview_label) {
    std::erase_if(deliveries, [&](const EventBus::Delivery& d) { return d.webview_label != *webview_label; });
  }
  // Nothing to deliver: the turn is dropped here, so it does not hold back later emits.
  if (deliveries.empty()) return {};
  // The closure keeps the core alive until it runs on the main loop.
  std::move(turn).done([core = core_, deliveries = std::move(deliveries)] {
    for (const auto& delivery : deliveries) {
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
  // Posted even from the main thread, so request_exit always runs from the loop.
  run_on_main_thread([handle = *this, exit_code] { request_exit(handle, exit_code); });
}

const AppContext& AppHandle::context() const { return *core_->context; }

std::shared_ptr<MainLoop> AppHandle::main_loop() const { return core_->runtime; }

Runtime& AppHandle::runtime() const { return *core_->runtime; }

std::shared_ptr<Window> AppHandle::window(std::string_view label) const {
  return core_->runtime->window(label);
}

// Core plugins are searched first, so one of them shadows a registered plugin of the same name.
Plugin* AppCore::find_plugin(std::string_view name) const {
  for (const auto& p : core_plugins) {
    if (p->name() == name) return p.get();
  }
  return plugins.find(name);
}

void AppCore::page_gone(std::string_view webview_label) {
  // The load ends first: a call of it that becomes ready from here on makes
  // nothing, also one still waiting in its line.
  pages.next(webview_label);
  calls.forget(webview_label);
  events.forget_webview(webview_label);
  for (const auto& p : core_plugins) p->page_gone(webview_label);
  for (const auto& p : plugins.plugins()) p->page_gone(webview_label);
}

}  // namespace calvex::shell
