// The HTTP client's options and its redirects. A request the client accepts has a method
// token, an http(s) address, and headers that cannot end a header line or take over what
// the client owns; after a redirect, credentials never go to another origin and a request
// turned into GET carries no body.
//
// Input: the page's clientConfig as JSON; an extra member "redirects", a list of
// [status, location], is followed hop by hop.

#include <glib.h>

#include <algorithm>
#include <string>

#include "property.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/plugins/http/redirect.hpp"
#include "shell/plugins/http/request.hpp"

using namespace calvex::shell;
using calvex::fuzz::holds;
using nlohmann::ordered_json;

namespace {

void check_request(const HttpRequest& request) {
  holds(!request.method.empty() && std::ranges::none_of(request.method, [](unsigned char c) {
          return std::islower(c) || c <= 0x20 || c >= 0x7f;
        }),
        "the method is an upper-case token", request.method);
  holds(request.url.scheme == "http" || request.url.scheme == "https", "the address is http or https", request.url.text);
  for (const auto& [name, value] : request.headers) {
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    holds(!is_client_owned_header(lower), "a header the client owns is never taken from the page", name);
    holds(std::ranges::none_of(value, [](unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; }),
          "a header value cannot end its line", name);
    holds(!name.empty() && std::ranges::none_of(name, [](unsigned char c) { return c <= 0x20 || c == ':' || c >= 0x7f; }),
          "a header name is a token", name);
  }
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto config = ordered_json::parse(calvex::fuzz::as_text(data, size), nullptr, false);
  if (config.is_discarded()) return 0;
  auto request = parse_client_config(config);
  if (!request) return 0;
  check_request(*request);

  const auto redirects = config.is_object() ? config.find("redirects") : config.end();
  if (redirects == config.end() || !redirects->is_array()) return 0;
  for (const auto& hop : *redirects) {
    if (!hop.is_array() || hop.size() != 2 || !hop[0].is_number_integer() || !hop[1].is_string()) continue;
    const long status = hop[0].get<long>();
    if (!is_redirect_status(status)) continue;
    // Resolved against the address that answered, as the client does.
    const std::string location = hop[1].get<std::string>();
    GCharPtr resolved(g_uri_resolve_relative(request->url.text.c_str(), location.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!resolved) continue;
    auto target = parse_url(resolved.get());
    if (!target || (target->scheme != "http" && target->scheme != "https")) continue;

    const HttpRequest before = *request;
    follow_redirect(*request, status, *target);
    check_request(*request);
    holds(request->url == *target, "a redirect goes where it points");
    if (!same_origin(before.url, *target)) {
      for (std::string_view credential : {"authorization", "cookie", "proxy-authorization"}) {
        holds(!has_header(request->headers, credential), "credentials stay with their origin", request->url.text);
      }
    }
    if (request->method == "GET" && before.method != "GET") {
      holds(!request->body, "a request turned into GET carries no body");
    }
    holds(request->headers.size() <= before.headers.size(), "a redirect adds no header");
  }
  return 0;
}
