#pragma once
// URL scope of the HTTP client: a request passes when an allowed pattern
// matches its address and no denied pattern does.
//
// Pattern form: scheme "://" host [":" port] [path]
//   scheme  exact, case-insensitive ("https", "http", "mailto" ...);
//   "**"    after the scheme (or "*" alone): any address of that scheme;
//   host    `*` matches within one dot-separated label, `**` any run of labels;
//           hosts compare in the one spelling of the host they reach (host.hpp):
//           "[0:0::1]" is "[::1]", "[::ffff:127.0.0.1]" is "127.0.0.1", names in
//           their ASCII (IDNA) form; no `*` inside an IPv6 literal;
//   port    `*` any port (or none), digits one port; no port: the scheme's default only;
//   path    absent: any path; otherwise `*` within one segment, `**` across segments.
// Query and fragment of the request never matter. Schemes without an authority
// ("mailto:*", "tel:*") match on the text after the colon; such a pattern never
// matches a URL that has an authority.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/authority.hpp"
#include "shell/acl/url.hpp"

namespace calvex::shell {

class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view url) const;
  bool matches(const ParsedUrl& url) const;
  const std::string& text() const { return text_; }

 private:
  UrlPattern() = default;
  std::string text_;
  std::string scheme_;
  bool any_address_ = false;
  bool opaque_ = false;  // scheme without authority: glob over the rest
  std::string host_;
  std::string port_;     // "" default, "*" any, digits
  std::string path_;     // "" any
  std::string rest_;     // for opaque patterns
};

class UrlScope {
 public:
  // From the `url` members of a command's scope values. A value that is not a
  // valid pattern is an error naming it.
  static std::expected<UrlScope, std::string> from(const CommandScope& scope);
  static std::expected<UrlScope, std::string> from(const std::vector<std::string>& allowed,
                                                  const std::vector<std::string>& denied);

  bool is_allowed(std::string_view url) const;

  // Empty on success, else "url not allowed on the configured scope: <url>".
  std::expected<void, std::string> check(std::string_view url) const;

 private:
  std::vector<UrlPattern> allowed_;
  std::vector<UrlPattern> denied_;
};

}  // namespace calvex::shell
