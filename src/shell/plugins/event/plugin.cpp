#include "shell/plugins/event/plugin.hpp"

#include "shell/core/app_core.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"

namespace calvex::shell {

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

// The payload as JSON text; an absent payload is null.
std::string payload_text(const Invocation& call) {
  const auto payload = json_arg(call, "payload");
  return payload ? (*payload)->dump() : "null";
}

void answer(Invocation& call, const std::expected<void, std::string>& sent) {
  if (!sent) return void(call.reply.reject_text(sent.error()));
  call.reply.resolve("null");
}

// {event, payload?} -> null: to every listening page.
void emit(Invocation call) {
  auto event = string_arg(call, "event");
  if (!event) return void(call.reply.reject_text(event.error()));
  answer(call, call.app().emit(*event, payload_text(call)));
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
  if (*kind == "Any") return answer(call, call.app().emit(*event, payload_text(call)));
  const auto label = t.find("label");
  if (label == t.end() || !label->is_string()) {
    return void(call.reply.reject_text(
        invalid_args_text("target", call.command, "a target of kind " + kind->dump() +
                                                      " needs a label")));
  }
  answer(call,
         call.app().emit_to(label->get<std::string>(), *event, payload_text(call)));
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
