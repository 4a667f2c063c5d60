#pragma once
// The IPC endpoint behind `ipc://localhost/<command>`, free of any web engine:
// the backend turns a scheme request into an IpcRequest and the IpcResponse
// back. POST carries a call; OPTIONS is the CORS preflight.
//
// The Origin header names the caller: the app origin is a local page, any
// other origin (or none) is remote and is refused by the access check.
// Results go only to the app origin (Access-Control-Allow-Origin); a refusal
// is readable by whoever was refused, so a framed page learns why.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/acl/authority.hpp"
#include "shell/core/handle.hpp"

namespace calvex::shell {

inline constexpr std::string_view app_origin = "calvex://localhost";

struct IpcRequest {
  std::string method;  // "POST", "OPTIONS"
  std::string path;    // URL path, percent-encoded: "/plugin%3Aevent%7Clisten"
  std::optional<std::string> origin;
  std::optional<std::string> content_type;
  std::vector<std::uint8_t> body;
  std::string window_label;
  std::string webview_label;
};

struct IpcResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  const std::string* header(std::string_view name) const;
};

// Called once, on the main thread.
using IpcResponder = std::move_only_function<void(IpcResponse)>;

CallerOrigin caller_origin(const std::optional<std::string>& origin);

// Main thread.
void handle_ipc_request(const AppHandle& app, IpcRequest request, IpcResponder respond);

}  // namespace calvex::shell
