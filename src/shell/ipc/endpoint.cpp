#include "shell/ipc/endpoint.hpp"

#include <algorithm>
#include <cctype>

#include "shell/ipc/invocation.hpp"
#include "shell/ipc/dispatch.hpp"
#include "shell/ipc/reply.hpp"

namespace calvex::shell {

using nlohmann::ordered_json;

const std::string* IpcResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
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
  if (origin && *origin == app_origin) return CallerOrigin::local();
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
    if (i + 2 >= text.size()) return std::nullopt;
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool is_json(const std::optional<std::string>& content_type) {
  if (!content_type) return false;
  std::string type = content_type->substr(0, content_type->find(';'));
  std::erase_if(type, [](unsigned char c) { return std::isspace(c); });
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return type == "application/json";
}

// JSON when the page says so and it parses; an empty body is no arguments;
// anything else is a raw payload, which argument readers refuse.
InvokeBody read_body(const IpcRequest& request) {
  if (request.body.empty()) return ordered_json::object();
  if (is_json(request.content_type)) {
    auto parsed = ordered_json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return RawPayload(request.body.begin(), request.body.end());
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
  return 500;
}

}  // namespace

void handle_ipc_request(const AppHandle& app, IpcRequest request, IpcResponder respond) {
  const std::string echo_origin = request.origin.value_or(std::string(app_origin));

  if (request.method == "OPTIONS") {
    // Preflight of a JSON call: let the call come, the access check decides.
    respond({204,
             {{"Access-Control-Allow-Origin", echo_origin},
              {"Access-Control-Allow-Methods", "POST, OPTIONS"},
              {"Access-Control-Allow-Headers", "Content-Type"},
              {"Access-Control-Max-Age", "600"}},
             {}});
    return;
  }
  if (request.method != "POST") {
    respond(text_response(405, echo_origin, "method " + request.method + " not allowed"));
    return;
  }

  std::string_view path = request.path;
  if (path.starts_with('/')) path.remove_prefix(1);
  auto command = percent_decode(path);
  if (!command || command->empty()) {
    respond(text_response(400, echo_origin, "no command in ipc request"));
    return;
  }

  const bool local = caller_origin(request.origin).kind == CallerOrigin::Kind::local;
  Responder responder = [respond = std::move(respond), local,
                         echo_origin](InvokeResponse response) mutable {
    // Only a local page may read results; a refusal goes back to whoever asked.
    const bool readable = local || response.kind == InvokeResponse::Kind::refused;
    IpcResponse out{status_of(response.kind), {{"Content-Type", "application/json"}},
                    std::move(response.json)};
    if (readable) {
      out.headers.emplace_back("Access-Control-Allow-Origin",
                               local ? std::string(app_origin) : echo_origin);
    }
    respond(std::move(out));
  };

  Invocation call{
      .command = std::move(*command),
      .body = read_body(request),
      .reply = ReplyChannel(app.main_loop(), std::move(responder)),
      .caller = {app, std::move(request.window_label), std::move(request.webview_label),
                 caller_origin(request.origin)},
      .access = {},
  };
  dispatch(std::move(call));
}

}  // namespace calvex::shell
