#include "shell/acl/host.hpp"

#include <arpa/inet.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "shell/glib_ptr.hpp"

namespace calvex::shell {
namespace {

std::string lower_name(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool has_control_byte(std::string_view text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// A host name may hold no character that means something else in a URL or
// to a resolver, even when it was written %-encoded or as a compatibility form.
bool is_host_name(std::string_view host) {
  constexpr std::string_view refused = " \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()%";
  return !host.empty() && std::ranges::none_of(host, [&](unsigned char c) {
    return c < 0x20 || c >= 0x7f || refused.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// Names as GLib hands them to the resolver: IDNA (nameprep, then punycode per label) for a
// name with non-ASCII characters, as is otherwise. Lower case and without the root's dot,
// as DNS compares names.
std::optional<std::string> ascii_name(std::string_view name) {
  if (has_control_byte(name) || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    return std::nullopt;
  }
  std::string ascii(name);
  if (g_hostname_is_non_ascii(ascii.c_str())) {
    GCharPtr mapped(g_hostname_to_ascii(ascii.c_str()));
    if (!mapped) return std::nullopt;
    ascii = mapped.get();
  }
  ascii = lower_name(std::move(ascii));
  if (ascii.size() > 1 && ascii.back() == '.') ascii.pop_back();
  // No empty label: a name has one spelling only if the root's dot is the one left out.
  if (ascii.empty() || ascii.front() == '.' || ascii.back() == '.' || ascii.find("..") != std::string::npos) {
    return std::nullopt;
  }
  return ascii;
}

// Numeric IPv4 forms the resolver accepts ("127.1", "0x7f.0.0.1", "2130706433")
// written as the dotted quad they reach. Anything else stays a host name.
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
      const int digit = g_ascii_xdigit_value(host[i]);
      if (digit < 0 || digit >= base) return std::nullopt;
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

}  // namespace

std::expected<std::string, std::string> reached_name(std::string_view name) {
  auto ascii = ascii_name(name);
  if (!ascii) return std::unexpected("host name has no ASCII form");
  if (!is_host_name(*ascii)) return std::unexpected("bad host name");
  if (auto ipv4 = normalized_ipv4(*ascii)) return std::move(*ipv4);
  return std::move(*ascii);
}

std::expected<std::string, std::string> reached_ipv6(std::string_view address) {
  in6_addr parsed{};
  if (has_control_byte(address) || inet_pton(AF_INET6, std::string(address).c_str(), &parsed) != 1) {
    return std::unexpected("bad IPv6 address");
  }
  if (IN6_IS_ADDR_V4MAPPED(&parsed)) {
    const std::uint8_t* v4 = parsed.s6_addr + 12;
    return std::to_string(v4[0]) + "." + std::to_string(v4[1]) + "." + std::to_string(v4[2]) + "." +
           std::to_string(v4[3]);
  }
  std::array<char, INET6_ADDRSTRLEN> text{};
  inet_ntop(AF_INET6, &parsed, text.data(), text.size());
  return "[" + std::string(text.data()) + "]";
}

std::expected<std::string, std::string> ascii_pattern_host(std::string_view host) {
  auto ascii = ascii_name(host);
  if (!ascii || ascii->empty()) return std::unexpected("host name has no ASCII form");
  for (std::size_t start = 0; start <= ascii->size();) {
    const auto end = std::min(ascii->find('.', start), ascii->size());
    const std::string_view label = std::string_view(*ascii).substr(start, end - start);
    if (label.starts_with("xn--") && label.find('*') != std::string_view::npos) {
      return std::unexpected("wildcard inside an international label");
    }
    start = end + 1;
  }
  return std::move(*ascii);
}

}  // namespace calvex::shell
