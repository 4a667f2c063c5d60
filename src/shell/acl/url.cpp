#include "shell/acl/url.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "shell/glib_ptr.hpp"

namespace calvex::shell {
namespace {


std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// GLib refuses a '%' that starts no escape; it stands for itself, as browsers read it.
std::string escape_stray_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && !(i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]))) {
      out += "25";
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A host name may hold no character that means something else in a URL or
// to a resolver, even when it was written %-encoded.
bool is_host_name(std::string_view host) {
  constexpr std::string_view refused = " \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()%";
  return std::ranges::none_of(host, [&](unsigned char c) {
    return c < 0x20 || c == 0x7f || refused.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// Numeric IPv4 forms the resolver accepts ("127.1", "0x7f.0.0.1", "2130706433")
// written as the dotted quad they reach, so a scope sees the address that is
// connected to. Anything else stays a host name.
std::optional<std::string> normalized_ipv4(std::string_view host) {
  std::array<unsigned long long, 4> parts{};
  std::size_t count = 0;
  std::size_t i = 0;
  while (true) {
    if (count == parts.size() || i >= host.size() || !std::isdigit(static_cast<unsigned char>(host[i]))) {
      return std::nullopt;
    }
    int base = 10;
    if (host[i] == '0' && i + 1 < host.size() && (host[i + 1] == 'x' || host[i + 1] == 'X')) {
      base = 16;
      i += 2;
    } else if (host[i] == '0') {
      base = 8;
    }
    unsigned long long value = 0;
    const std::size_t start = i;
    for (; i < host.size() && host[i] != '.'; ++i) {
      const char c = host[i];
      const int digit = base == 16 ? (is_hex(c) ? hex_value(c) : 99) : (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 99);
      if (digit >= base) return std::nullopt;
      value = value * base + digit;
      if (value > 0xffffffffULL) return std::nullopt;
    }
    if (i == start && base != 8) return std::nullopt;  // "0x" without digits
    parts[count++] = value;
    if (i == host.size()) break;
    ++i;  // the dot
  }
  const unsigned long long last_limit = 0xffffffffULL >> (8 * (count - 1));
  for (std::size_t p = 0; p + 1 < count; ++p) {
    if (parts[p] > 0xff) return std::nullopt;
  }
  if (parts[count - 1] > last_limit) return std::nullopt;
  unsigned long long address = parts[count - 1];
  for (std::size_t p = 0; p + 1 < count; ++p) address |= parts[p] << (8 * (3 - p));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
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
  // non-DNS: the host is checked and normalised below, not converted to IDNA.
  GUriPtr uri(
      g_uri_parse(escape_stray_percent(input).c_str(),
                  static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), &raw_error));
  GErrorPtr error(raw_error);
  if (!uri) return fail(error ? error->message : "unreadable");

  ParsedUrl parsed;
  parsed.scheme = lower(text_or_empty(g_uri_get_scheme(uri.get())));
  const std::string raw_host = text_or_empty(g_uri_get_host(uri.get()));
  if (parsed.scheme.empty() || raw_host.empty()) return fail("no scheme or host");

  std::string written_host;
  if (raw_host.find(':') != std::string::npos) {
    // An IPv6 literal, already checked by GLib; a zone id names no other host.
    const auto zone = raw_host.find('%');
    const std::string address = raw_host.substr(0, zone);
    parsed.host = "[" + lower(address) + "]";
    written_host = "[" + address + (zone == std::string::npos ? "" : "%25" + raw_host.substr(zone + 1)) + "]";
  } else {
    written_host = percent_decode(raw_host);
    if (!is_host_name(written_host)) return fail("bad host name");
    if (auto ipv4 = normalized_ipv4(written_host)) written_host = std::move(*ipv4);
    parsed.host = lower(written_host);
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
