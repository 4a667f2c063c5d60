/*
 * Compiles URL patterns into scheme, host, port and path parts and judges URLs against them.
 * compile splits the authority, checks the port, and writes the host in the spelling parse_url
 * gives, so matching compares the host reached on both sides. Patterns without "://" are opaque
 * and matched as text after the scheme. Text given to matches is parsed first, then its scheme,
 * host glob (separator '.'), port and path glob (separator '/') are checked in turn. UrlScope
 * refuses a URL that any denied pattern matches and allows it only when an allowed pattern matches
 * too.
 */
#include "shell/acl/url_scope.hpp"

#include <algorithm>
#include <cctype>

#include "shell/acl/host.hpp"
#include "shell/acl/scope_glob.hpp"

namespace calvex::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

bool all_stars(std::string_view text) {
  return !text.empty() && text.find_first_not_of('*') == std::string_view::npos;
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view pattern) {
  auto fail = [&](std::string_view why) {
    return std::unexpected("invalid URL pattern \"" + std::string(pattern) + "\": " +
                           std::string(why));
  };
  UrlPattern url;
  url.text_ = pattern;
  const auto colon = pattern.find(':');
  if (colon == std::string_view::npos || colon == 0) return fail("no scheme");
  url.scheme_ = lower(pattern.substr(0, colon));
  if (!std::ranges::all_of(url.scheme_, [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
      })) {
    return fail("bad scheme");
  }
  if (!pattern.substr(colon).starts_with("://")) {
    url.opaque_ = true;
    url.rest_ = pattern.substr(colon + 1);
    return url;
  }
  std::string_view rest = pattern.substr(colon + 3);
  const auto slash = rest.find('/');
  // With no slash the whole rest is the authority and path_ stays empty, which later accepts any
  // path.
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) url.path_ = rest.substr(slash);
  if (authority.empty()) return fail("no host");
  if (all_stars(authority)) {
    url.any_address_ = url.path_.empty();
    url.host_ = "**";
    url.port_ = "*";
    return url;
  }
  std::string_view host = authority;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("unclosed IPv6 literal");
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("junk after IPv6 literal");
      url.port_ = after.substr(1);
    }
  } else if (const auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    url.port_ = authority.substr(port_colon + 1);
  }
  if (host.empty()) return fail("no host");
  if (host.find('@') != std::string_view::npos) return fail("user info is not allowed");
  if (url.port_ != "*" && !url.port_.empty()) {
    // The length check keeps stoul from overflowing; "99999" passes it but fails the 65535 limit.
    if (url.port_.size() > 5 ||
        !std::ranges::all_of(url.port_, [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoul(url.port_) > 65535) {
      return fail("bad port");
    }
  }
  // The host in the spelling URLs are judged in (see host.hpp).
  if (host.front() == '[') {
    if (host.find('*') != std::string_view::npos) return fail("wildcard inside an IPv6 literal");
    // The brackets are stripped first; an IPv4-mapped literal comes back as a dotted quad, just as
    // parse_url writes it.
    auto address = reached_ipv6(host.substr(1, host.size() - 2));
    if (!address) return fail(address.error());
    url.host_ = std::move(*address);
  } else {
    auto name = host.find('*') == std::string_view::npos ? reached_name(host) : ascii_pattern_host(host);
    if (!name) return fail(name.error());
    url.host_ = std::move(*name);
  }
  return url;
}

bool UrlPattern::matches(std::string_view text) const {
  if (opaque_) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || lower(text.substr(0, colon)) != scheme_) return false;
    // A URL with an authority is judged by its parsed host, never as text.
    if (text.substr(colon + 1).starts_with("//")) return false;
    // Separator '\0' lets both `*` and `**` match across '/' in opaque text.
    return scope_glob_match(rest_, text.substr(colon + 1), '\0');
  }
  // Text that does not parse as a URL never matches.
  auto parsed = parse_url(text);
  return parsed && matches(*parsed);
}

bool UrlPattern::matches(const ParsedUrl& url) const {
  if (opaque_ || url.scheme != scheme_) return false;
  if (any_address_) return true;
  // With '.' as the separator, "*.example.com" matches "a.example.com" but neither
  // "a.b.example.com" nor "example.com".
  if (!scope_glob_match(host_, url.host, '.')) return false;
  const auto port = url.port ? url.port : default_port(url.scheme);
  if (port_.empty()) {
    if (port != default_port(url.scheme)) return false;
  } else if (port_ != "*") {
    if (!port || std::to_string(*port) != port_) return false;
  }
  // An empty path_ accepts every path.
  if (path_.empty()) return true;
  return scope_glob_match(path_, url.path, '/');
}

std::expected<UrlScope, std::string> UrlScope::from(const CommandScope& scope) {
  return from(scope.allowed_strings("url"), scope.denied_strings("url"));
}

std::expected<UrlScope, std::string> UrlScope::from(const std::vector<std::string>& allowed,
                                                    const std::vector<std::string>& denied) {
  UrlScope scope;
  for (const auto& text : allowed) {
    auto pattern = UrlPattern::compile(text);
    if (!pattern) return std::unexpected(pattern.error());
    scope.allowed_.push_back(std::move(*pattern));
  }
  for (const auto& text : denied) {
    auto pattern = UrlPattern::compile(text);
    if (!pattern) return std::unexpected(pattern.error());
    scope.denied_.push_back(std::move(*pattern));
  }
  return scope;
}

bool UrlScope::is_allowed(std::string_view url) const {
  auto matches = [&](const UrlPattern& p) { return p.matches(url); };
  // The deny list is checked first and wins; an empty allow list allows nothing.
  return !std::ranges::any_of(denied_, matches) && std::ranges::any_of(allowed_, matches);
}

std::expected<void, std::string> UrlScope::check(std::string_view url) const {
  if (is_allowed(url)) return {};
  return std::unexpected("url not allowed on the configured scope: " + std::string(url));
}

}  // namespace calvex::shell
