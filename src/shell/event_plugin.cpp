#include "shell/event_plugin.hpp"

#include "shell/app_core.hpp"
#include "shell/invoke.hpp"
#include "shell/invoke_args.hpp"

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
  call.reply.resolve(std::to_string(id));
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

class EventPlugin final : public Plugin {
 public:
  EventPlugin() { commands_.add("listen", listen).add("unlisten", unlisten); }
  std::string_view name() const override { return "event"; }
  const CommandTable& commands() const override { return commands_; }

 private:
  CommandTable commands_;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace calvex::shell
