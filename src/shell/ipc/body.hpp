#pragma once
// Reading a call's body: its size and nesting are bounded before anything is
// built from it, so no page can make the host allocate or recurse without end.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/ipc/invocation.hpp"

namespace calvex::shell {

// Calls larger than this are refused while they are read, never buffered whole.
inline constexpr std::size_t max_call_body_bytes = 64 * 1024 * 1024;
// Bodies up to this size are read in the turn they arrive; larger ones are
// checked and parsed on a worker, so the main loop never parses much.
inline constexpr std::size_t max_inline_body_bytes = 64 * 1024;
// Arrays and objects nested deeper than this are refused before parsing.
inline constexpr std::size_t max_call_body_depth = 128;

std::string body_too_large_text();
std::string body_too_deep_text();

// True when `text`, read as JSON, opens more than `limit` arrays or objects
// inside one another. One pass, no allocation; strings are skipped.
bool json_nesting_exceeds(std::string_view text, std::size_t limit);

// JSON when the page says so and it parses; an empty body is no arguments;
// anything else is a raw payload, which argument readers refuse. JSON nested
// deeper than the limit is an error.
std::expected<InvokeBody, std::string> read_call_body(std::span<const std::uint8_t> body,
                                                      const std::optional<std::string>& content_type);

}  // namespace calvex::shell
