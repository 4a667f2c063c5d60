#pragma once
// Standard Base64 (RFC 4648, with padding): how a response body travels to
// the page inside a JSON answer.

#include <cstdint>
#include <span>
#include <string>

namespace calvex::shell {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// {"base64": "..."}, the answer of `fetch_read_body`, built in one piece: the
// alphabet needs no escaping.
std::string base64_body_answer(std::span<const std::uint8_t> bytes);

}  // namespace calvex::shell
