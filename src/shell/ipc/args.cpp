/*
 * Reads typed arguments from a call. json_arg finds the value under a key in a JSON-object body.
 * typed_arg adds a type check and extraction on top, and string_arg, bool_arg and u64_arg supply
 * the check and extraction for each type. Each error text is built by invalid_args_text from a
 * reason: the key is missing, the body is a raw payload, or the type does not match, with describe
 * wording the value.
 */
#include "shell/ipc/args.hpp"

namespace calvex::shell {

using nlohmann::ordered_json;

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

namespace {

// Numbers and booleans appear in backticks and strings as their quoted JSON dump; arrays and
// objects appear only as their type name.
std::string describe(const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::null:
      return "null";
    case ordered_json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float:
      return "number `" + value.dump() + "`";
    case ordered_json::value_t::string:
      return "string " + value.dump();
    case ordered_json::value_t::array:
      return "array";
    case ordered_json::value_t::object:
      return "object";
    default:
      return value.type_name();
  }
}

template <typename T>
std::expected<T, std::string> typed_arg(const Invocation& call, std::string_view key,
                                        std::string_view expected, auto accepts, auto take) {
  auto value = json_arg(call, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // take runs only after accepts has passed, so its conversion always sees a value of the checked
  // type.
  if (!accepts(**value)) {
    return std::unexpected(
        invalid_args_text(key, call.command, type_mismatch_reason(**value, expected)));
  }
  return take(**value);
}

}  // namespace

std::string type_mismatch_reason(const ordered_json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::expected<const ordered_json*, std::string> json_arg(const Invocation& call,
                                                         std::string_view key) {
  // A raw byte payload has no keys, so every key lookup on it fails with this reason.
  if (std::holds_alternative<RawPayload>(call.body)) {
    return std::unexpected(invalid_args_text(
        key, call.command, "the call carries a raw byte payload, not a JSON object"));
  }
  const auto& body = std::get<ordered_json>(call.body);
  // A body that is not an object, such as an array or a number, is reported as a missing key, the
  // same as an object without it.
  if (body.is_object()) {
    const auto found = body.find(key);
    // The pointer refers into call.body and is valid only while the invocation lives.
    if (found != body.end()) return &*found;
  }
  return std::unexpected(invalid_args_text(key, call.command, missing_key_reason(call.command, key)));
}

std::expected<std::string, std::string> string_arg(const Invocation& call, std::string_view key) {
  return typed_arg<std::string>(
      call, key, "a string", [](const ordered_json& v) { return v.is_string(); },
      [](const ordered_json& v) { return v.get<std::string>(); });
}

std::expected<bool, std::string> bool_arg(const Invocation& call, std::string_view key) {
  return typed_arg<bool>(
      call, key, "a boolean", [](const ordered_json& v) { return v.is_boolean(); },
      [](const ordered_json& v) { return v.get<bool>(); });
}

std::expected<std::uint64_t, std::string> u64_arg(const Invocation& call, std::string_view key) {
  return typed_arg<std::uint64_t>(
      call, key, "an unsigned integer",
      [](const ordered_json& v) {
        // A signed integer passes only when it is not negative, so -1 fails with "invalid type:
        // number `-1`, expected an unsigned integer". Floats such as 5.0 fail as well.
        return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
      },
      [](const ordered_json& v) { return v.get<std::uint64_t>(); });
}

}  // namespace calvex::shell
