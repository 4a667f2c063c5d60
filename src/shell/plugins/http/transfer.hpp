#pragma once
// One request through libsoup, blocking: run it on a worker thread (it uses a
// session of its own, so transfers share nothing across threads). Every
// address the request reaches, the first and each redirect target, must pass
// the URL scope before anything is sent to it; a redirect out of the scope
// ends the request with the scope's refusal.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/plugins/http/request.hpp"
#include "shell/acl/url_scope.hpp"

namespace calvex::shell {

struct HttpResponse {
  long status = 0;
  std::string status_text;  // the reason phrase; empty for HTTP/2 and later
  std::string url;          // the address that answered, after redirects
  HttpHeaders headers;      // of the final response, in arrival order
  std::vector<std::uint8_t> body;
};

struct HttpLimits {
  std::size_t max_body_bytes = 64u << 20;  // after content decoding
  int max_redirects = 10;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds total_timeout{300};
  // A transfer that moves fewer than low_speed_bytes per second for this long is ended.
  std::chrono::seconds low_speed_time{60};
  long low_speed_bytes = 1;
};

// Ends the transfer soon after `cancelled` turns true (error "request cancelled").
std::expected<HttpResponse, std::string> perform_http_request(HttpRequest request,
                                                              const UrlScope& scope,
                                                              const std::atomic<bool>& cancelled,
                                                              const HttpLimits& limits = {});

inline constexpr std::string_view request_cancelled_text = "request cancelled";

}  // namespace calvex::shell
