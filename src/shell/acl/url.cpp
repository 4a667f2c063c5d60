#include "shell/acl/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace calvex::shell {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// The part's text, or nullopt when the URL has none.
std::optional<std::string> get_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return std::nullopt;
  CurlString holder(raw);
  return std::string(raw);
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::optional<std::uint16_t> ParsedUrl::effective_port() const {
  if (port) return port;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

std::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url) throw std::bad_alloc();
  const std::string input(text);
  if (input.find('\0') != std::string::npos) return std::unexpected("invalid URL: embedded NUL");
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    return std::unexpected(std::string("invalid URL \"") + input + "\": " + curl_url_strerror(rc));
  }
  ParsedUrl parsed;
  parsed.scheme = lower(get_part(url.get(), CURLUPART_SCHEME).value_or(""));
  parsed.host = lower(get_part(url.get(), CURLUPART_HOST).value_or(""));
  if (auto port = get_part(url.get(), CURLUPART_PORT)) {
    std::uint16_t value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec != std::errc() || end != port->data() + port->size()) {
      return std::unexpected("invalid URL \"" + input + "\": bad port");
    }
    parsed.port = value;
  }
  parsed.path = get_part(url.get(), CURLUPART_PATH).value_or("/");
  parsed.query = get_part(url.get(), CURLUPART_QUERY).value_or("");
  parsed.fragment = get_part(url.get(), CURLUPART_FRAGMENT).value_or("");
  parsed.text = get_part(url.get(), CURLUPART_URL).value_or(input);
  if (parsed.scheme.empty() || parsed.host.empty()) {
    return std::unexpected("invalid URL \"" + input + "\": no scheme or host");
  }
  return parsed;
}

}  // namespace calvex::shell
