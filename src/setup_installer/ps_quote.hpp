#pragma once
// How a value enters generated PowerShell text: always as one single-quoted literal.

#include <string>
#include <string_view>

namespace calvex::setup_installer {

// Doubles every character PowerShell takes as a single quote: ' and U+2018 to U+201B.
// Nothing else changes and no quotes are added.
std::string ps_escape(std::string_view text);

// The single-quote wrapping: an apostrophe, ps_escape(text), an apostrophe.
std::string ps_quote(std::string_view text);

}  // namespace calvex::setup_installer
