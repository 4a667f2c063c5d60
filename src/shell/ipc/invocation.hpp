#pragma once
// One call of a command from a page, as the framework hands it to a plugin or
// to the application's command handler. Whoever holds the invocation answers
// it through `reply`.

#include <string>

#include <nlohmann/json.hpp>

#include "shell/acl/authority.hpp"
#include "shell/core/handle.hpp"
#include "shell/ipc/invoke_body.hpp"
#include "shell/ipc/reply.hpp"

namespace calvex::shell {

// The page that made the call.
struct InvokeCaller {
  AppHandle app;
  std::string window_label;
  std::string webview_label;
  CallerOrigin origin;
};

struct Invocation {
  std::string command;  // the command key: "get_erp_boot_status", "plugin:window|close"
  InvokeBody body;
  ReplyChannel reply;
  InvokeCaller caller;
  CommandScope access;  // scopes of the grants that let the call through

  const AppHandle& app() const { return caller.app; }
};

}  // namespace calvex::shell
