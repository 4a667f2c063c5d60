#pragma once
// The IPC endpoint behind `ipc://localhost/<command>`, free of any web engine:
// the backend turns a scheme request into an IpcRequest and the IpcResponse
// back. POST carries a call; OPTIONS is the CORS preflight.
//
// The Origin header names the caller: the app origin is a local page, any
// other origin (or none) is remote and is refused by the access check.
// Results go only to the app origin (Access-Control-Allow-Origin); a refusal
// or an error before dispatch is readable by whoever made the call, so a
// framed page learns why.
//
// Access is decided from the request line and the Origin header alone: a
// refused call is answered before its body is read, so a page that may not
// call anything cannot make the host read, hold or parse anything large.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/acl/app_origin.hpp"
#include "shell/acl/authority.hpp"
#include "shell/core/call_order.hpp"
#include "shell/core/handle.hpp"
#include "shell/ipc/body_pieces.hpp"
#include "shell/ipc/invoke_body.hpp"

namespace calvex::shell {

// What the request line and the headers say.
struct IpcHead {
  std::string method;  // "POST", "OPTIONS"
  std::string path;    // URL path, percent-encoded: "/plugin%3Aevent%7Clisten"
  std::optional<std::string> origin;
  std::optional<std::string> content_type;
  std::string window_label;
  std::string webview_label;
};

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

// A JSON text answer readable by the caller (its origin, or the app's when it
// sent none), for errors before dispatch.
IpcResponse ipc_text_response(int status, const std::optional<std::string>& origin,
                              std::string_view text);

// An allowed call waiting for its body. Main thread.
//
// It holds its place in the line of its page load from the moment it arrived:
// calls of one page load are dispatched in the order they came, whatever
// their bodies cost to read and parse. One whose page has gone by then is
// answered with page_gone_text and makes nothing.
class PendingIpcCall {
 public:
  // Reads the body and dispatches the call in its turn; a body that cannot be
  // read is answered then. A large body is joined, checked and parsed on a
  // worker.
  void complete(BodyPieces body) &&;
  // The body outgrew the limit while it was read.
  void too_large() &&;

 private:
  friend std::optional<PendingIpcCall> begin_ipc_request(const AppHandle&, IpcHead, IpcResponder);
  PendingIpcCall(AppHandle app, IpcHead head, std::string command, CommandScope access,
                 IpcResponder respond);
  void dispatch(std::expected<InvokeBody, std::string> body) &&;
  void in_turn(std::expected<InvokeBody, std::string> body) &&;

  AppHandle app_;
  IpcHead head_;
  std::string command_;
  CommandScope access_;
  IpcResponder respond_;
  std::uint64_t page_load_ = 0;
  CallTicket ticket_;
};

// Main thread. The preflight, a wrong method, an unreadable command key and a
// refused call are answered at once (nullopt); otherwise the call waits for
// its body.
std::optional<PendingIpcCall> begin_ipc_request(const AppHandle& app, IpcHead head,
                                                IpcResponder respond);

// Main thread. A request whose body is already in memory.
void handle_ipc_request(const AppHandle& app, IpcRequest request, IpcResponder respond);

}  // namespace calvex::shell
