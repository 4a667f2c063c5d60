// URLs and the URL scope. The scope judges the host the HTTP client reaches: the host a URL
// is judged by is the one libsoup connects to, every spelling of one host gets one verdict, a
// host `*` stays within its label, and the text of a URL reads back as the same URL.
//
// Input: lines; "+pattern" allows, "-pattern" denies, any other line is a URL. Without pattern
// lines, every http and https address is allowed less a few denied hosts.

#include <arpa/inet.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "property.hpp"
#include "shell/acl/url.hpp"
#include "shell/acl/url_scope.hpp"

using namespace calvex::shell;
using calvex::fuzz::holds;

namespace {

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return c < 0x80 ? std::tolower(c) : c; });
  return text;
}

std::string dotted(const std::uint8_t* bytes) {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

// The host the HTTP client connects to when sent `host`: libsoup's own reading of the
// address (which maps names to ASCII), numeric forms as the resolver reads them, names as DNS
// compares them (case-blind, the root's dot implied). nullopt: the client refuses it.
std::optional<std::string> reached_host(const std::string& host) {
  const std::string wire = "http://" + host + "/";
  SoupMessage* message = soup_message_new("GET", wire.c_str());
  if (!message) return std::nullopt;
  std::string reached = g_uri_get_host(soup_message_get_uri(message));
  g_object_unref(message);
  if (reached.find(':') != std::string::npos) {
    reached = reached.substr(0, reached.find('%'));
    in6_addr v6{};
    if (inet_pton(AF_INET6, reached.c_str(), &v6) != 1) return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return dotted(v6.s6_addr + 12);
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &v6, text, sizeof text);
    return "[" + std::string(text) + "]";
  }
  in_addr v4{};
  if (inet_aton(reached.c_str(), &v4)) return dotted(reinterpret_cast<const std::uint8_t*>(&v4.s_addr));
  reached = lower(reached);
  if (reached.size() > 1 && reached.back() == '.') reached.pop_back();
  return reached;
}

std::string full_width(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      const unsigned code = 0xFF00 + (static_cast<unsigned char>(c) - 0x20);
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (c == '.') {
      out += "\xE3\x80\x82";  // ideographic full stop
    } else {
      out += c;
    }
  }
  return out;
}

std::string percent_encoded(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) out += {'%', hex[c >> 4], hex[c & 15]};
  return out;
}

// Other ways to write the host `reached` (which is in the form reached_host gives).
std::vector<std::string> spellings(const std::string& reached) {
  std::string upper = reached;
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  std::vector<std::string> out = {upper};
  if (reached.starts_with('[')) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, reached.substr(1, reached.size() - 2).c_str(), &v6) == 1) {
      std::string expanded = "[";
      for (int i = 0; i < 16; i += 2) {
        char group[8];
        std::snprintf(group, sizeof group, "%s%02x%02x", i ? ":" : "", v6.s6_addr[i], v6.s6_addr[i + 1]);
        expanded += group;
      }
      out.push_back(expanded + "]");
    }
    return out;
  }
  out.push_back(full_width(reached));
  out.push_back(full_width(upper));
  out.push_back(percent_encoded(reached));
  if (in_addr v4{}; inet_pton(AF_INET, reached.c_str(), &v4) == 1) {
    const std::uint32_t value = ntohl(v4.s_addr);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", value);
    out.push_back(std::to_string(value));
    out.push_back(hex);
    out.push_back("[::ffff:" + reached + "]");
    char mapped[32];
    std::snprintf(mapped, sizeof mapped, "[::ffff:%x:%x]", value >> 16, value & 0xffff);
    out.push_back(mapped);
  } else {
    out.push_back(reached + ".");
  }
  return out;
}

struct Pattern {
  std::string text;
  UrlPattern compiled;
};

// The host part of a pattern when it is plain ASCII with a `*` and no `**`: its dots are the
// dots of every host it matches.
std::optional<std::string_view> single_star_host(std::string_view pattern) {
  const auto start = pattern.find("://");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view host = pattern.substr(start + 3);
  host = host.substr(0, host.find_first_of("/:"));
  // A host of stars alone is any address (see url_scope.hpp).
  if (host.find('*') == std::string_view::npos || host.find("**") != std::string_view::npos || host == "*" ||
      host.starts_with('[') || host.ends_with('.') ||
      std::ranges::any_of(host, [](unsigned char c) { return c >= 0x80; })) {
    return std::nullopt;
  }
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> allowed, denied, urls;
  for (auto line : calvex::fuzz::lines_of(calvex::fuzz::as_text(data, size))) {
    if (line.starts_with('+')) {
      allowed.emplace_back(line.substr(1));
    } else if (line.starts_with('-')) {
      denied.emplace_back(line.substr(1));
    } else {
      urls.emplace_back(line);
    }
  }
  if (allowed.empty() && denied.empty()) {
    allowed = {"http://**", "https://**"};
    denied = {"http://127.0.0.1", "http://[::1]", "http://evil.example", "https://trusted.*.example"};
  }
  std::vector<Pattern> patterns;
  std::vector<std::string> valid_allowed, valid_denied;
  for (const auto* list : {&allowed, &denied}) {
    for (const auto& text : *list) {
      auto compiled = UrlPattern::compile(text);
      if (!compiled) continue;
      patterns.push_back({text, std::move(*compiled)});
      (list == &allowed ? valid_allowed : valid_denied).push_back(text);
    }
  }
  const auto scope = UrlScope::from(valid_allowed, valid_denied);
  holds(scope.has_value(), "patterns that compile make a scope");

  for (const auto& text : urls) {
    const auto url = parse_url(text);
    if (!url) continue;
    const auto again = parse_url(url->text);
    holds(again && *again == *url, "the text of a URL reads back as the same URL", text + " -> " + url->text);

    for (const auto& pattern : patterns) {
      const auto host = single_star_host(pattern.text);
      if (!host || url->host.starts_with('[') || !pattern.compiled.matches(*url)) continue;
      holds(std::ranges::count(*host, '.') == std::ranges::count(url->host, '.'),
            "a host `*` stays within one label", pattern.text + " ~ " + text);
    }

    if (url->scheme != "http" && url->scheme != "https") continue;
    const auto reached = reached_host(url->host);
    holds(reached.has_value(), "an accepted URL is one the HTTP client sends", text);
    holds(*reached == url->host, "the host judged is the host reached", text + " judged as " + url->host + ", reaches " + *reached);

    const std::string rest = (url->port ? ":" + std::to_string(*url->port) : "") + url->path;
    const bool verdict = scope->is_allowed(url->scheme + "://" + *reached + rest);
    for (const auto& spelling : spellings(*reached)) {
      const std::string other = url->scheme + "://" + spelling + rest;
      const auto parsed = parse_url(other);
      if (!parsed) continue;  // refused: never allowed, never reached
      holds(parsed->host == *reached && scope->is_allowed(other) == verdict,
            "every spelling of a host gets one verdict", other + " vs " + text);
    }
  }
  return 0;
}
