#pragma once
// The host a connection reaches, in one spelling, so that a scope judges every way of writing
// a host alike: names are mapped to ASCII the way GLib maps them for the HTTP client (IDNA),
// lower case, without the root's trailing dot; numeric IPv4 forms the resolver accepts are the
// dotted quad they reach; IPv6 literals are written canonically in brackets, and an
// IPv4-mapped one is the IPv4 address it reaches.

#include <expected>
#include <string>
#include <string_view>

namespace calvex::shell {

// `name` is a host name or IPv4 address as written, %-escapes already decoded. Refused when
// it is not UTF-8, has no ASCII form, or holds a character that means something else in a
// URL or to a resolver.
std::expected<std::string, std::string> reached_name(std::string_view name);

// `address` is the text between the brackets, without a zone id.
std::expected<std::string, std::string> reached_ipv6(std::string_view address);

// The ASCII form of a pattern's host name that may hold `*` (lower case, no trailing dot);
// refused when a star would land inside an IDNA-encoded label.
std::expected<std::string, std::string> ascii_pattern_host(std::string_view host);

}  // namespace calvex::shell
