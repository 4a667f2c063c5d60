/*
 * Turns the page's clientConfig JSON into an HttpRequest and stops at the first malformed part,
 * with an error that names it. The method defaults to GET and is upper-cased after a token check.
 * The URL must parse and use http or https. Headers are pairs whose names must be tokens and whose
 * values must fit on one line; names the client owns are then dropped. Data must be a list of
 * integers from 0 to 255. The helpers work byte by byte through unsigned char, so bytes above 0x7f
 * never reach the ctype functions as negative values.
 */
#include "shell/plugins/http/request.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace calvex::shell {

using nlohmann::ordered_json;

namespace {

// RFC 9110 token characters.
bool is_token(std::string_view text) {
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [&](unsigned char c) {
    return std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// A field value may hold visible characters, blanks and tabs, and bytes of
// UTF-8 text; never a line break or NUL that would end the header early.
bool is_field_value(std::string_view text) {
  return std::ranges::none_of(text, [](unsigned char c) {
    // For example, "a\r\nX-Other: 1" is rejected, while tabs and bytes of 0x80 and above pass, so
    // UTF-8 text is kept.
    return c == '\r' || c == '\n' || c == '\0' || (c < 0x20 && c != '\t') || c == 0x7f;
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

std::string trim(std::string_view text) {
  // Only spaces and tabs are stripped: "  v \t" becomes "v", and a value of blanks alone becomes
  // empty.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool header_name_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool is_client_owned_header(std::string_view lower_name) {
  static constexpr std::array<std::string_view, 9> owned = {
      "host", "content-length", "connection", "keep-alive", "transfer-encoding",
      "te",   "trailer",        "upgrade",    "expect"};
  // The match is exact, so callers must lower-case the name first, as parse_client_config does.
  return std::ranges::find(owned, lower_name) != owned.end();
}

std::expected<HttpRequest, std::string> parse_client_config(const ordered_json& config) {
  if (!config.is_object()) return std::unexpected(std::string("clientConfig must be an object"));
  HttpRequest request;

  const auto method = config.find("method");
  if (method == config.end() || method->is_null()) {
    request.method = "GET";
  } else if (!method->is_string() || !is_token(method->get<std::string>())) {
    return std::unexpected("invalid method: " + method->dump());
  } else {
    request.method = upper(method->get<std::string>());
  }

  const auto url = config.find("url");
  if (url == config.end() || !url->is_string()) {
    return std::unexpected(std::string("clientConfig.url must be a string"));
  }
  auto parsed = parse_url(url->get<std::string>());
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return std::unexpected("scheme " + parsed->scheme + " is not supported");
  }
  request.url = std::move(*parsed);

  if (const auto headers = config.find("headers"); headers != config.end() && !headers->is_null()) {
    // Pairs keep their order, and duplicate names are kept as separate headers.
    if (!headers->is_array()) return std::unexpected(std::string("headers must be a list of pairs"));
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return std::unexpected("invalid header entry: " + pair.dump());
      }
      const auto name = pair[0].get<std::string>();
      // The value is trimmed before the check, so leading or trailing blanks never cause a
      // rejection.
      const auto value = trim(pair[1].get<std::string>());
      if (!is_token(name)) return std::unexpected("invalid header name: " + pair[0].dump());
      if (!is_field_value(value)) return std::unexpected("invalid value of header " + name);
      // A client-owned name is dropped only after validation, so a Host header with a line break
      // still rejects the whole request.
      if (is_client_owned_header(lower(name))) continue;
      request.headers.emplace_back(name, value);
    }
  }

  if (const auto data = config.find("data"); data != config.end() && !data->is_null()) {
    if (!data->is_array()) return std::unexpected(std::string("data must be a list of bytes"));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(data->size());
    for (const auto& byte : *data) {
      // For example, 256, -1 and 1.5 are all rejected.
      if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255) {
        return std::unexpected(std::string("data must be a list of bytes"));
      }
      bytes.push_back(static_cast<std::uint8_t>(byte.get<std::int64_t>()));
    }
    // An empty list still yields a present, empty body, which differs from a null or missing data
    // field.
    request.body = std::move(bytes);
  }
  return request;
}

}  // namespace calvex::shell
