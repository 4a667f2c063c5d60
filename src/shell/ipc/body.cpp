#include "shell/ipc/body.hpp"

#include <algorithm>
#include <cctype>

namespace calvex::shell {

std::string body_too_large_text() {
  return "request body too large (more than " + std::to_string(max_call_body_bytes) + " bytes)";
}

std::string body_too_deep_text() {
  return "request body nested too deeply (more than " + std::to_string(max_call_body_depth) +
         " levels)";
}

bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

namespace {

bool is_json(const std::optional<std::string>& content_type) {
  if (!content_type) return false;
  std::string type = content_type->substr(0, content_type->find(';'));
  std::erase_if(type, [](unsigned char c) { return std::isspace(c); });
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return type == "application/json";
}

}  // namespace

std::expected<InvokeBody, std::string> read_call_body(std::span<const std::uint8_t> body,
                                                      const std::optional<std::string>& content_type) {
  if (body.empty()) return nlohmann::ordered_json::object();
  if (body.size() > max_call_body_bytes) return std::unexpected(body_too_large_text());
  if (is_json(content_type)) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (json_nesting_exceeds(text, max_call_body_depth)) {
      return std::unexpected(body_too_deep_text());
    }
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return RawPayload(body.begin(), body.end());
}

}  // namespace calvex::shell
