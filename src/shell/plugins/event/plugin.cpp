#include "shell/plugins/event/plugin.hpp"

#include <optional>
#include <string>

#include "shell/core/app_core.hpp"
#include "shell/core/event_order.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"

namespace calvex::shell {

using nlohmann::ordered_json;

namespace {

// {event, target, handler} -> the new event id. Listeners belong to the
// calling web view; every emission reaches them whatever the target says.
void listen(Invocation call) {
  auto event = string_arg(call, "event");
  if (!event) return void(call.reply.reject_text(event.error()));
  auto handler = u64_arg(call, "handler");
  if (!handler) return void(call.reply.reject_text(handler.error()));
  if (!is_valid_event_name(*event)) return void(call.reply.reject_text(invalid_event_name_text(*event)));
  const auto id =
      call.app().core().events.listen(call.caller.webview_label, std::move(*event), *handler);
  if (!id) return void(call.reply.reject_text(id.error()));
  call.reply.resolve(std::to_string(*id));
}

// {event, eventId} -> null. Removing a listener that is gone is no error.
void unlisten(Invocation call) {
  auto event = string_arg(call, "event");
  if (!event) return void(call.reply.reject_text(event.error()));
  auto id = u64_arg(call, "eventId");
  if (!id) return void(call.reply.reject_text(id.error()));
  if (*id <= UINT32_MAX) {
    call.app().core().events.unlisten(call.caller.webview_label, *event,
                                      static_cast<std::uint32_t>(*id));
  }
  call.reply.resolve("null");
}

// Sends the call's payload (null when absent) to every listening page, or to
// those of one web view. Encoding a payload that came in a large body, and
// building its scripts, happens on a worker; the answer follows the sending.
// The event's turn is taken here, where the emit reached the host, so its
// listeners get it after every earlier emit and before every later one.
void send_event(Invocation call, std::string event, std::optional<std::string> webview_label) {
  const bool large = call.body.large();  // before the body moves into the job
  auto job = [app = call.app(), reply = std::move(call.reply), body = std::move(call.body),
              event = std::move(event), webview_label = std::move(webview_label),
              turn = call.app().take_event_turn()]() mutable {
    const auto& arguments = std::get<ordered_json>(body);
    const auto payload = arguments.find("payload");
    const auto sent = app.emit_value(webview_label, event,
                                     payload == arguments.end() ? ordered_json() : *payload,
                                     std::move(turn));
    if (!sent) return void(reply.reject_text(sent.error()));
    reply.resolve("null");
  };
  if (large) return call.app().spawn_blocking(std::move(job));
  job();
}

// {event, payload?} -> null: to every listening page.
void emit(Invocation call) {
  auto event = string_arg(call, "event");
  if (!event) return void(call.reply.reject_text(event.error()));
  send_event(std::move(call), std::move(*event), std::nullopt);
}

// {target, event, payload?} -> null. The target is {kind: "Any"} or a kind
// with a label; windows and web views share their labels here, so a label
// names the web view whose listeners receive the event.
void emit_to(Invocation call) {
  auto event = string_arg(call, "event");
  if (!event) return void(call.reply.reject_text(event.error()));
  auto target = json_arg(call, "target");
  if (!target) return void(call.reply.reject_text(target.error()));
  const auto& t = **target;
  const auto kind = t.is_object() ? t.find("kind") : t.end();
  if (!t.is_object() || kind == t.end() || !kind->is_string()) {
    return void(call.reply.reject_text(invalid_args_text(
        "target", call.command, type_mismatch_reason(t, "an object with a kind"))));
  }
  if (*kind == "Any") return send_event(std::move(call), std::move(*event), std::nullopt);
  const auto label = t.find("label");
  if (label == t.end() || !label->is_string()) {
    return void(call.reply.reject_text(
        invalid_args_text("target", call.command, "a target of kind " + kind->dump() +
                                                      " needs a label")));
  }
  send_event(std::move(call), std::move(*event), label->get<std::string>());
}

class EventPlugin final : public Plugin {
 public:
  EventPlugin() {
    commands_.add("listen", listen)
        .add("unlisten", unlisten)
        .add("emit", emit)
        .add("emit_to", emit_to);
  }
  std::string_view name() const override { return "event"; }
  const CommandTable& commands() const override { return commands_; }

 private:
  CommandTable commands_;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace calvex::shell
