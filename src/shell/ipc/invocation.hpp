#pragma once
// One call of a command from a page, as the framework hands it to a plugin or
// to the application's command handler. Whoever holds the invocation answers
// it through `reply`.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/acl/authority.hpp"
#include "shell/core/handle.hpp"
#include "shell/ipc/invoke_body.hpp"
#include "shell/ipc/reply.hpp"

namespace calvex::shell {

// The answer of a call whose page committed another load or closed before the
// call could make what it asked for.
inline constexpr std::string_view page_gone_text = "the page that made this call has gone";

// The page that made the call.
struct InvokeCaller {
  AppHandle app;
  std::string window_label;
  std::string webview_label;
  CallerOrigin origin;
  // The load of that page the call came from (PageLoads): what a command
  // makes for the page later, off the main loop, is made only while it lasts.
  std::uint64_t page_load = 0;

  bool page_current() const;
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
