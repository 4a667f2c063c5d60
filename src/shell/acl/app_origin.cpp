#include "shell/acl/app_origin.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "shell/glib_ptr.hpp"

namespace calvex::shell {
namespace {

// The authority as written, between "//" and the path. GLib decodes escapes of
// unreserved characters even when asked to keep escapes, so only the written
// text shows a host spelled with them.
std::string_view written_authority(std::string_view url) {
  const auto start = url.find("//");
  if (start == std::string_view::npos) return {};
  url.remove_prefix(start + 2);
  return url.substr(0, url.find_first_of("/?#"));
}

// The parsed URL when it is addressed to localhost under `scheme`.
GUriPtr parse_local(std::string_view url, std::string_view scheme) {
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return nullptr;
  GUriPtr uri(g_uri_parse(std::string(url).c_str(),
                         static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr));
  if (!uri) return nullptr;
  const char* parsed_scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const bool ours = parsed_scheme && g_ascii_strcasecmp(parsed_scheme, std::string(scheme).c_str()) == 0 &&
                    host && std::string_view(host) == "localhost" &&
                    g_uri_get_userinfo(uri.get()) == nullptr && g_uri_get_port(uri.get()) == -1 &&
                    written_authority(url) == "localhost";
  return ours ? std::move(uri) : nullptr;
}

}  // namespace

bool is_app_page(std::string_view url) { return parse_local(url, app_scheme) != nullptr; }

bool has_app_scheme(std::string_view url) {
  const std::string text(url);
  std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(text.c_str()), g_free);
  return scheme && g_ascii_strcasecmp(scheme.get(), std::string(app_scheme).c_str()) == 0;
}

bool is_app_origin(std::string_view origin) {
  const GUriPtr uri = parse_local(origin, app_scheme);
  return uri && *g_uri_get_path(uri.get()) == '\0' && !g_uri_get_query(uri.get()) &&
         !g_uri_get_fragment(uri.get());
}

bool is_local_address(std::string_view url, std::string_view scheme) {
  return parse_local(url, scheme) != nullptr;
}

}  // namespace calvex::shell
