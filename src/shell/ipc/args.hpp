#pragma once
// Argument readers. An argument is the value under its exact key in the call's
// JSON object; nothing is converted. Every failure is the platform's text
// "invalid args `<key>` for command `<command>`: <reason>".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/ipc/invocation.hpp"

namespace calvex::shell {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);
// "invalid type: number `5`, expected a string"
std::string type_mismatch_reason(const nlohmann::ordered_json& value, std::string_view expected);

// The value under `key`, or the error text: missing key, or a raw payload.
std::expected<const nlohmann::ordered_json*, std::string> json_arg(const Invocation& call,
                                                                   std::string_view key);
std::expected<std::string, std::string> string_arg(const Invocation& call, std::string_view key);
std::expected<bool, std::string> bool_arg(const Invocation& call, std::string_view key);
std::expected<std::uint64_t, std::string> u64_arg(const Invocation& call, std::string_view key);

}  // namespace calvex::shell
