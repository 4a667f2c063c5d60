#pragma once
// The request a page hands the HTTP client: `clientConfig` of `plugin:http|fetch`,
// {method, url, headers: [[name, value], ...], data: number[] | null}. Read
// strictly: the page is trusted, but a malformed header must never reach the
// wire as a second header line.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/url.hpp"

namespace calvex::shell {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // upper case
  ParsedUrl url;
  HttpHeaders headers;  // as the page gave them, less the ones the client owns
  std::optional<std::vector<std::uint8_t>> body;
};

// The error names what was wrong.
std::expected<HttpRequest, std::string> parse_client_config(const nlohmann::ordered_json& config);

// Header names the client sets itself (framing and connection handling);
// a page's value for one of them is dropped, as a browser's fetch drops it.
bool is_client_owned_header(std::string_view lower_name);

// Case-insensitive ASCII comparison for header names.
bool header_name_equals(std::string_view a, std::string_view b);

}  // namespace calvex::shell
