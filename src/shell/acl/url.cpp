#include "shell/acl/url.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "shell/acl/host.hpp"
#include "shell/glib_ptr.hpp"

namespace calvex::shell {
namespace {

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// GLib refuses a '%' that starts no escape; it stands for itself, as browsers read it.
std::string escape_stray_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && !(i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) && g_ascii_isxdigit(text[i + 2]))) {
      out += "25";
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) && g_ascii_isxdigit(text[i + 2])) {
      out += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace

std::optional<std::uint16_t> ParsedUrl::effective_port() const {
  if (port) return port;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

std::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
  const std::string input(text);
  if (input.find('\0') != std::string::npos) return std::unexpected("invalid URL: embedded NUL");
  auto fail = [&](std::string_view why) {
    return std::unexpected("invalid URL \"" + input + "\": " + std::string(why));
  };
  if (std::ranges::any_of(input, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
    return fail("blank or control character");
  }

  GError* raw_error = nullptr;
  // Encoded: %-escapes stay as written (GLib only decodes unreserved ones);
  // non-DNS: the host comes as written and is mapped below the way the client maps it.
  GUriPtr uri(
      g_uri_parse(escape_stray_percent(input).c_str(),
                  static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), &raw_error));
  GErrorPtr error(raw_error);
  if (!uri) return fail(error ? error->message : "unreadable");

  ParsedUrl parsed;
  parsed.scheme = lower(text_or_empty(g_uri_get_scheme(uri.get())));
  const std::string raw_host = text_or_empty(g_uri_get_host(uri.get()));
  if (parsed.scheme.empty() || raw_host.empty()) return fail("no scheme or host");

  // The host is judged, and sent, in the one spelling of the host it reaches.
  std::string written_host;
  if (raw_host.find(':') != std::string::npos) {
    // An IPv6 literal, already checked by GLib. A zone id names no other host; it is kept
    // only when it is a plain interface name, so that the text reads back the same.
    const auto zone_at = raw_host.find('%');
    const std::string zone = zone_at == std::string::npos ? "" : raw_host.substr(zone_at + 1);
    auto address = reached_ipv6(std::string_view(raw_host).substr(0, zone_at));
    if (!address) return fail(address.error());
    parsed.host = std::move(*address);
    if (zone_at == std::string::npos) {
      written_host = parsed.host;
    } else if (!zone.empty() && parsed.host.starts_with('[') && std::ranges::all_of(zone, [](unsigned char c) {
                 return std::isalnum(c) || c == '-' || c == '_' || c == '.';
               })) {
      written_host = parsed.host.substr(0, parsed.host.size() - 1) + "%25" + zone + "]";
    } else {
      return fail("bad IPv6 zone id");
    }
  } else {
    auto name = reached_name(percent_decode(raw_host));
    if (!name) return fail(name.error());
    parsed.host = written_host = std::move(*name);
  }

  if (const int port = g_uri_get_port(uri.get()); port >= 0) {
    if (port > 65535) return fail("bad port");
    parsed.port = static_cast<std::uint16_t>(port);
  }
  parsed.path = text_or_empty(g_uri_get_path(uri.get()));
  if (parsed.path.empty()) parsed.path = "/";
  parsed.query = text_or_empty(g_uri_get_query(uri.get()));
  parsed.fragment = text_or_empty(g_uri_get_fragment(uri.get()));

  const std::string userinfo = text_or_empty(g_uri_get_userinfo(uri.get()));
  parsed.text = parsed.scheme + "://" + (userinfo.empty() ? "" : userinfo + "@") + written_host +
                (parsed.port ? ":" + std::to_string(*parsed.port) : "") + parsed.path +
                (parsed.query.empty() ? "" : "?" + parsed.query) +
                (parsed.fragment.empty() ? "" : "#" + parsed.fragment);
  return parsed;
}

}  // namespace calvex::shell
