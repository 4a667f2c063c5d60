/*
 * Rewrites a request in place for the next hop of a redirect and looks up headers by
 * case-insensitive name. follow_redirect first adjusts the method and body for the status, then
 * strips credentials if the origin changes, and only then replaces the URL; the origin check
 * compares the old URL against the new one.
 */
#include "shell/plugins/http/redirect.hpp"

#include <initializer_list>

namespace calvex::shell {
namespace {

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
  // Ports are compared through effective_port, not as written in the address.
  return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

void drop_headers(HttpHeaders& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& header) {
    for (auto name : names) {
      if (header_name_equals(header.first, name)) return true;
    }
    return false;
  });
}

}  // namespace

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (header_name_equals(header.first, name)) return true;
  }
  return false;
}

void follow_redirect(HttpRequest& request, long status, ParsedUrl target) {
  // Examples: a 303 turns any method but HEAD into GET; a 301 or 302 turns only POST into GET, so
  // a PUT keeps its method and body; 307 and 308 never change the method.
  const bool to_get = (status == 303 && request.method != "HEAD") ||
                      ((status == 301 || status == 302) && request.method == "POST");
  if (to_get) {
    request.method = "GET";
    request.body.reset();
    drop_headers(request.headers,
                 {"content-type", "content-encoding", "content-language", "content-location"});
  }
  // Credentials stay with the origin they were meant for.
  if (!same_origin(request.url, target)) {
    drop_headers(request.headers, {"authorization", "cookie", "proxy-authorization"});
  }
  request.url = std::move(target);
}

}  // namespace calvex::shell
