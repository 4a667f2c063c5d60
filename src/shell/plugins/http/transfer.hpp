#pragma once
// One request through libsoup's asynchronous API, on the client's transfer
// loop. Every address the request reaches, the first and each redirect
// target, must pass the URL scope before anything is sent to it; a redirect
// out of the scope ends the request with the scope's refusal.
//
// The response head is handed over as soon as it arrives. The body is read
// ahead only up to a small window until the page asks for it, then in full
// within the page's body budget (see body_budget.hpp); the server waits
// meanwhile, so an unread body costs a window, not its size.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/acl/url_scope.hpp"
#include "shell/plugins/http/body_budget.hpp"
#include "shell/plugins/http/request.hpp"
#include "shell/plugins/http/transfer_loop.hpp"

namespace calvex::shell {

// The status line and headers of the final response.
struct HttpResponse {
  long status = 0;
  std::string status_text;  // the reason phrase; empty for HTTP/2 and later
  std::string url;          // the address that answered, after redirects
  HttpHeaders headers;      // in arrival order
};

struct HttpLimits {
  std::size_t max_body_bytes = 64u << 20;  // after content decoding
  int max_redirects = 10;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds total_timeout{300};
  // A transfer whose socket moves nothing for this long is ended.
  std::chrono::seconds low_speed_time{60};
  // What a body holds before the page asks for it.
  std::size_t unread_window = 256u << 10;
  // What the bodies of one page hold together (see body_budget.hpp).
  std::size_t page_body_budget = 64u << 20;
};

// A body as the page reads it; its bytes count against the page's budget
// until the hold goes.
struct ReadBody {
  std::vector<std::uint8_t> bytes;
  BodyBudget::Hold hold;
};

using HeadDone = std::move_only_function<void(std::expected<HttpResponse, std::string>)>;
using BodyDone = std::move_only_function<void(std::expected<ReadBody, std::string>)>;

// What the resource table holds of a transfer. Any thread.
class TransferControl {
 public:
  virtual ~TransferControl() = default;
  // Ends the transfer: its head or body, if still awaited, fails with
  // "request cancelled".
  virtual void cancel() = 0;
  // Reads the whole body (once); `done` runs on the transfer loop.
  virtual void read_body(BodyDone done) = 0;
};

// Starts `request`; `on_head` runs once on the loop with the response head or
// the error. The transfer lives while the caller or an operation holds it.
std::shared_ptr<TransferControl> start_http_transfer(TransferLoop& loop, HttpRequest request, UrlScope scope,
                                                     const HttpLimits& limits,
                                                     std::shared_ptr<BodyBudget> budget, HeadDone on_head);

inline constexpr std::string_view request_cancelled_text = "request cancelled";

}  // namespace calvex::shell
