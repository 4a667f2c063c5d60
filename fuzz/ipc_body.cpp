// A page call's body and its arguments. A body declared JSON is JSON as a whole or not JSON
// at all, reads as the JSON reader reads it (key order kept, a repeated key's last value in
// its first place), and argument readers take exactly the values of their type.
//
// Input: the body bytes, declared "application/json".

#include <string>

#include "property.hpp"
#include "shell/ipc/args.hpp"
#include "shell/ipc/body.hpp"

using namespace calvex::shell;
using calvex::fuzz::holds;
using nlohmann::ordered_json;

namespace {

// The reader's own tree builder is quadratic in the members of an object: compared only on
// bodies it reads quickly.
constexpr std::size_t max_compared_bytes = 64 * 1024;

void check_arguments(const InvokeBody& body, const ordered_json* object) {
  Invocation call;
  call.command = "fuzz";
  call.body = body;
  std::vector<std::string> keys = {"a", ""};
  if (object) {
    for (const auto& [key, value] : object->items()) {
      keys.push_back(key);
      if (keys.size() > 8) break;
    }
  }
  for (const auto& key : keys) {
    const ordered_json* value = nullptr;
    if (object && object->contains(key)) value = &(*object)[key];
    const auto json = json_arg(call, key);
    holds(json.has_value() == (value != nullptr), "an argument is found exactly when its key is there", key);
    const auto text = string_arg(call, key);
    const auto flag = bool_arg(call, key);
    const auto number = u64_arg(call, key);
    holds(text.has_value() == (value && value->is_string()), "a string argument is a string", key);
    holds(flag.has_value() == (value && value->is_boolean()), "a boolean argument is a boolean", key);
    holds(number.has_value() == (value && value->is_number_integer() && !value->is_number_float() &&
                                 (value->is_number_unsigned() || value->get<std::int64_t>() >= 0)),
          "an unsigned argument is a non-negative integer", key);
    for (const std::string* error : {text ? nullptr : &text.error(), flag ? nullptr : &flag.error(),
                                     number ? nullptr : &number.error()}) {
      if (error) holds(error->starts_with("invalid args `" + key + "` for command `fuzz`: "), "argument errors name key and command", *error);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = calvex::fuzz::as_text(data, size);
  const auto body = read_call_body(std::span(data, size), "application/json");
  if (!body) {
    holds(body.error() == body_too_deep_text() && json_nesting_exceeds(text, max_call_body_depth),
          "only a body nested too deeply is an error", body.error());
    return 0;
  }
  const auto* json = std::get_if<ordered_json>(&*body);
  if (!json) {
    const auto& raw = std::get<RawPayload>(*body);
    holds(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()) == text,
          "a body that is not JSON is kept byte for byte");
  }
  const bool has_nul = text.find('\0') != std::string_view::npos;
  if (has_nul) holds(!json, "a body with a NUL byte is not JSON");
  if (size > 0 && !has_nul && size <= max_compared_bytes) {
    const auto reference = ordered_json::parse(text, nullptr, false);
    holds(reference.is_discarded() == !json, "a body is JSON exactly when the JSON reader takes it");
    if (json) holds(*json == reference, "a body reads as the JSON reader reads it", json->dump());
  }
  if (json) {
    const std::string again = json->dump();
    const auto reread = read_call_body(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()),
                                       "application/json");
    holds(reread && std::holds_alternative<ordered_json>(*reread) && std::get<ordered_json>(*reread) == *json,
          "a body written out reads back the same", again);
  }
  check_arguments(*body, json && json->is_object() ? json : nullptr);
  return 0;
}
