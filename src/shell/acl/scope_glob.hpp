#pragma once
// Wildcard matching shared by the URL and path scopes. `*` matches any run of
// characters other than `separator`, `**` any run at all, `?` one character
// other than `separator`. With separator '\0' both stars match anything.
// Runs in O(pattern x text), so a hostile text cannot make it backtrack.

#include <string_view>

namespace calvex::shell {

bool scope_glob_match(std::string_view pattern, std::string_view text, char separator);

}  // namespace calvex::shell
