#pragma once
// URL parsing for the configuration and the URL scopes (GLib's parser, so
// user-info, IPv6 literals and ports are read the way the HTTP client reads them;
// the host is written in the one spelling of the host it reaches, see host.hpp).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace calvex::shell {

struct ParsedUrl {
  std::string scheme;               // lower case
  std::string host;                 // the host reached, in one spelling (host.hpp)
  std::optional<std::uint16_t> port;  // as written; absent when the URL gives none
  std::string path;                 // at least "/" for URLs with an authority
  std::string query;                // without '?'
  std::string fragment;             // without '#'
  std::string text;                 // the normalised whole URL

  // Port as written, or the scheme's default (http 80, https 443, none otherwise).
  std::optional<std::uint16_t> effective_port() const;
  bool operator==(const ParsedUrl&) const = default;
};

// Parses an absolute URL; the error text names what was wrong.
std::expected<ParsedUrl, std::string> parse_url(std::string_view text);

}  // namespace calvex::shell
