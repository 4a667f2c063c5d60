/*
 * Routes an allowed call to a plugin's command table or to the application's handler, and answers
 * refusals and unknown names itself. dispatch runs check_access and stores the granted scopes in
 * the call; dispatch_checked takes access as already set, so a caller that checked earlier goes
 * straight to it.
 */
#include "shell/ipc/dispatch.hpp"

#include "shell/core/app_core.hpp"

namespace calvex::shell {

bool InvokeCaller::page_current() const {
  return app.core().pages.is_current(webview_label, page_load);
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

namespace {

void answer(ReplyChannel& reply, InvokeResponse::Kind kind, const std::string& text) {
  reply.send({kind, json_string(text)});
}

}  // namespace

std::expected<CommandScope, std::string> check_access(const InvokeCaller& caller,
                                                      std::string_view command) {
  const auto& authority = caller.app.context().authority;
  // With no authority configured, every command is refused.
  if (!authority) return std::unexpected(acl_refusal_text(command));
  return authority->check(command,
                          Caller{caller.window_label, caller.webview_label, caller.origin});
}

void dispatch(Invocation call) {
  auto access = check_access(call.caller, call.command);
  if (!access) {
    answer(call.reply, InvokeResponse::Kind::refused, access.error());
    return;
  }
  call.access = std::move(*access);
  dispatch_checked(std::move(call));
}

void dispatch_checked(Invocation call) {
  AppCore& core = call.app().core();
  if (const auto key = split_plugin_key(call.command)) {
    const Plugin* plugin = core.find_plugin(key->plugin);
    const PluginCommand* command = plugin ? plugin->commands().find(key->command) : nullptr;
    if (!command) {
      answer(call.reply, InvokeResponse::Kind::not_found, not_found_text(call.command));
      return;
    }
    (*command)(std::move(call));
    return;
  }

  // The handler owns the invocation; a name it does not know comes back as
  // false after it dropped the call unanswered.
  auto keep = call.reply.share();
  // Copied before the call moves into the handler, for the not-found text.
  const std::string name = call.command;
  // A missing handler, or one returning false, gets not_found through the kept handle; because
  // keep still holds the slot, the handler dropping the call does not trigger the dropped-reply
  // rejection first.
  if (!core.invoke_handler || !core.invoke_handler(std::move(call))) {
    answer(keep, InvokeResponse::Kind::not_found, not_found_text(name));
  }
}

}  // namespace calvex::shell
