#pragma once
// C++ source text for constants.

#include <string>
#include <string_view>

#include "gen_error.hpp"

namespace calvex::tools {

// A string literal; non-ASCII and control bytes as octal escapes.
std::string cpp_string(std::string_view text);

// A double literal that reads back to the same value.
std::string cpp_double(double value);

// An expression building `value` as nlohmann::ordered_json without parsing.
std::string cpp_json(const json& value);

}  // namespace calvex::tools
