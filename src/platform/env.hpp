#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calvex::platform {

// The variable's value as UTF-8 text. Unset variables and values that are not valid
// Unicode text (invalid UTF-8 on POSIX, unpaired surrogates on Windows) are absent.
std::optional<std::string> env_text(std::string_view name);

}  // namespace calvex::platform
