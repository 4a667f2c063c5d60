#pragma once
// One call of a command from a page, as the framework hands it to a plugin or
// to the application's command handler. Whoever holds the invocation answers
// it through `reply`.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/authority.hpp"
#include "shell/core/handle.hpp"
#include "shell/ipc/reply.hpp"

namespace calvex::shell {

// The bytes of a call whose body is not JSON. No own command accepts one.
using RawPayload = std::vector<std::uint8_t>;
using InvokeBody = std::variant<nlohmann::ordered_json, RawPayload>;

// The page that made the call.
struct InvokeCaller {
  AppHandle app;
  std::string window_label;
  std::string webview_label;
  CallerOrigin origin;
};

struct Invocation {
  std::string command;  // the command key: "get_erp_boot_status", "plugin:window|close"
  InvokeBody body = nlohmann::ordered_json::object();
  ReplyChannel reply;
  InvokeCaller caller;
  CommandScope access;  // scopes of the grants that let the call through

  const AppHandle& app() const { return caller.app; }
};

}  // namespace calvex::shell
