#pragma once
// Transfers started and read the way the HTTP plugin's commands do, for tests
// that drive the client without the plugin.

#include <future>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shell/plugins/http/transfer.hpp"

namespace calvex::shell::testing {

using nlohmann::ordered_json;

// The URL scope the program's capability gives the HTTP client.
inline UrlScope capability_scope() {
  return *UrlScope::from(
      {"https://**", "http://127.0.0.1:*", "http://localhost:*", "http://[::1]:*"}, {});
}

inline HttpRequest request_for(const ordered_json& config) {
  auto request = parse_client_config(config);
  if (!request) throw std::runtime_error(request.error());
  return *request;
}

using Head = std::expected<HttpResponse, std::string>;
using Body = std::expected<ReadBody, std::string>;

// Starts the request of `config` on `loop`; `head` gets its head or error.
// The caller keeps `head` alive until it has it.
inline std::shared_ptr<TransferControl> start(TransferLoop& loop, const ordered_json& config,
                                              std::promise<Head>& head, const HttpLimits& limits = {},
                                              std::shared_ptr<BodyBudget> budget = nullptr) {
  if (!budget) budget = std::make_shared<BodyBudget>(limits.page_body_budget);
  return start_http_transfer(loop, request_for(config), capability_scope(), limits, std::move(budget),
                             [&head](Head outcome) { head.set_value(std::move(outcome)); });
}

// Reads the whole body, waiting for it.
inline Body read_body(TransferControl& transfer) {
  std::promise<Body> body;
  transfer.read_body([&body](Body read) { body.set_value(std::move(read)); });
  return body.get_future().get();
}

}  // namespace calvex::shell::testing
