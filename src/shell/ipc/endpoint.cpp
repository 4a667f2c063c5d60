/*
 * Turns an engine-neutral scheme request into a dispatched call. begin_ipc_request answers the
 * preflight, wrong methods, bad command keys and refused calls without touching the body; an
 * allowed call becomes a PendingIpcCall holding a ticket for its page load. complete parses small
 * bodies on the main loop and large ones on a worker. in_turn then waits on the ticket, and
 * dispatch checks the page is still current before building the Invocation, whose responder maps
 * reply kinds to HTTP statuses and CORS headers.
 */
#include "shell/ipc/endpoint.hpp"

#include <algorithm>
#include <cctype>

#include "shell/core/app_core.hpp"
#include "shell/ipc/body.hpp"
#include "shell/ipc/dispatch.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/reply.hpp"

namespace calvex::shell {

using nlohmann::ordered_json;

const std::string* IpcResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The four-iterator std::equal also fails on differing lengths, so "content-type" matches
    // "Content-Type" but "Content-Typ" does not.
    if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return &value;
    }
  }
  return nullptr;
}

CallerOrigin caller_origin(const std::optional<std::string>& origin) {
  if (origin && is_app_origin(*origin)) return CallerOrigin::local();
  // A missing Origin header becomes a remote caller with an empty origin.
  return CallerOrigin::remote(origin.value_or(""));
}

namespace {

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two characters after it: "ab%4" fails here instead of reading past the end.
    if (i + 2 >= text.size()) return std::nullopt;
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%3A" gives 3*16+10 = 58, which is ':'; a '+' is left as it is.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

IpcResponse text_response(int status, std::string_view allow_origin, std::string_view text) {
  return {status,
          {{"Content-Type", "application/json"},
           {"Access-Control-Allow-Origin", std::string(allow_origin)}},
          json_string(text)};
}

int status_of(InvokeResponse::Kind kind) {
  switch (kind) {
    case InvokeResponse::Kind::resolved:
      return 200;
    case InvokeResponse::Kind::rejected:
      return 400;
    case InvokeResponse::Kind::refused:
      return 403;
    case InvokeResponse::Kind::not_found:
      return 404;
  }
  // Reached only for a value outside the four enumerators.
  return 500;
}

}  // namespace

IpcResponse ipc_text_response(int status, const std::optional<std::string>& origin,
                              std::string_view text) {
  // Without an Origin header, the answer is addressed to the app origin.
  return text_response(status, origin.value_or(std::string(app_origin)), text);
}

std::optional<PendingIpcCall> begin_ipc_request(const AppHandle& app, IpcHead head,
                                                IpcResponder respond) {
  if (head.method == "OPTIONS") {
    // Preflight of a JSON call: let the call come, the access check decides
    // on the call itself, before its body is read.
    respond({204,
             {{"Access-Control-Allow-Origin", head.origin.value_or(std::string(app_origin))},
              {"Access-Control-Allow-Methods", "POST, OPTIONS"},
              {"Access-Control-Allow-Headers", "Content-Type"},
              {"Access-Control-Max-Age", "600"}},
             {}});
    return std::nullopt;
  }
  if (head.method != "POST") {
    respond(ipc_text_response(405, head.origin, "method " + head.method + " not allowed"));
    return std::nullopt;
  }

  std::string_view path = head.path;
  // Only one leading slash is removed; "//x" yields the command "/x".
  if (path.starts_with('/')) path.remove_prefix(1);
  auto command = percent_decode(path);
  // An empty path or a bad escape is a 400, not a lookup of an empty name.
  if (!command || command->empty()) {
    respond(ipc_text_response(400, head.origin, "no command in ipc request"));
    return std::nullopt;
  }

  const InvokeCaller caller{app, head.window_label, head.webview_label, caller_origin(head.origin)};
  auto access = check_access(caller, *command);
  if (!access) {
    respond(ipc_text_response(403, head.origin, access.error()));
    return std::nullopt;
  }
  return PendingIpcCall(app, std::move(head), std::move(*command), std::move(*access),
                        std::move(respond));
}

// ticket_ is built from page_load_; this works because page_load_ is declared before ticket_ in
// the class and so is initialised first.
PendingIpcCall::PendingIpcCall(AppHandle app, IpcHead head, std::string command,
                               CommandScope access, IpcResponder respond)
    : app_(std::move(app)),
      head_(std::move(head)),
      command_(std::move(command)),
      access_(std::move(access)),
      respond_(std::move(respond)),
      // The load is the one shown when the call arrives: the page that sent it.
      page_load_(app_.core().pages.current(head_.webview_label)),
      ticket_(app_, head_.webview_label, page_load_) {}

void PendingIpcCall::too_large() && {
  // Refused at once; its place in the line goes with the ticket.
  auto ticket = std::move(ticket_);
  respond_(ipc_text_response(413, head_.origin, body_too_large_text()));
}

void PendingIpcCall::complete(BodyPieces pieces) && {
  // Exactly 65,536 bytes is still parsed inline; 65,537 goes to the worker.
  if (pieces.size() <= max_inline_body_bytes) {
    auto body = read_call_body(pieces.join(), head_.content_type);
    return std::move(*this).in_turn(std::move(body));
  }
  // A large body is joined, checked and parsed on a worker; the call comes
  // back to the main loop with its value and waits there for its turn.
  const AppHandle app = app_;
  // app is copied first because app_ leaves with *this into the lambda.
  app.spawn_blocking([call = std::move(*this), pieces = std::move(pieces)]() mutable {
    // Whatever happens here, the call goes back to the main loop: it holds the
    // engine's request and a place in its page's line.
    std::expected<InvokeBody, std::string> body = std::unexpected(std::string("request body could not be read"));
    try {
      std::vector<std::uint8_t> bytes = pieces.join();
      // Releasing the pieces right after joining means the body is held once, not twice, while the
      // JSON is built.
      pieces = {};
      body = read_call_body(bytes, call.head_.content_type);
    } catch (const std::exception& e) {
      body = std::unexpected("request body could not be read: " + std::string(e.what()));
    }
    // Marked so the parsed tree is freed off the main loop when the call is done with it.
    if (body) body->mark_large();
    const AppHandle app = call.app_;
    app.run_on_main_thread([call = std::move(call), body = std::move(body)]() mutable {
      std::move(call).in_turn(std::move(body));
    });
  });
}

void PendingIpcCall::in_turn(std::expected<InvokeBody, std::string> body) && {
  // Taken out of *this before *this moves into the callback; the ticket's ready decides when that
  // callback runs.
  auto ticket = std::move(ticket_);
  std::move(ticket).ready([call = std::move(*this), body = std::move(body)]() mutable {
    std::move(call).dispatch(std::move(body));
  });
}

void PendingIpcCall::dispatch(std::expected<InvokeBody, std::string> body) && {
  // The page may have loaded anew or closed while the body was read or the call waited its turn;
  // such a call gets 410 and dispatches nothing.
  if (!app_.core().pages.is_current(head_.webview_label, page_load_)) {
    respond_(ipc_text_response(410, head_.origin, page_gone_text));
    return;
  }
  if (!body) {
    respond_(ipc_text_response(400, head_.origin, body.error()));
    return;
  }
  // Worked out again from the header; a remote caller only gets this far when its access check
  // passed.
  const bool local = caller_origin(head_.origin).kind == CallerOrigin::Kind::local;
  Responder responder = [respond = std::move(respond_), local,
                         echo_origin = head_.origin.value_or(std::string(app_origin))](
                            InvokeResponse response) mutable {
    // Only a local page may read results; a refusal goes back to whoever asked.
    const bool readable = local || response.kind == InvokeResponse::Kind::refused;
    // status_of maps the kinds: resolved 200, rejected 400, refused 403, not_found 404.
    IpcResponse out{status_of(response.kind),
                    {{"Content-Type", response.bytes ? "application/octet-stream" : "application/json"}},
                    std::move(response.json)};
    // Without Access-Control-Allow-Origin the browser keeps the response from a remote page; a
    // refusal carries the caller's origin, or the app origin when none was sent.
    if (readable) {
      out.headers.emplace_back("Access-Control-Allow-Origin",
                               local ? std::string(app_origin) : echo_origin);
    }
    respond(std::move(out));
  };
  Invocation call{
      .command = std::move(command_),
      .body = std::move(*body),
      .reply = ReplyChannel(app_.main_loop(), std::move(responder)),
      .caller = {app_, std::move(head_.window_label), std::move(head_.webview_label),
                 caller_origin(head_.origin), page_load_},
      .access = std::move(access_),
  };
  // access_ came from check_access in begin_ipc_request, so the check is not run again.
  dispatch_checked(std::move(call));
}

void handle_ipc_request(const AppHandle& app, IpcRequest request, IpcResponder respond) {
  IpcHead head{std::move(request.method),       std::move(request.path),
               std::move(request.origin),       std::move(request.content_type),
               std::move(request.window_label), std::move(request.webview_label)};
  auto pending = begin_ipc_request(app, std::move(head), std::move(respond));
  if (!pending) return;
  // A body of exactly max_call_body_bytes is still accepted; one byte more is a 413.
  if (request.body.size() > max_call_body_bytes) return std::move(*pending).too_large();
  std::move(*pending).complete(BodyPieces(std::move(request.body)));
}

}  // namespace calvex::shell
