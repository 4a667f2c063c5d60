#pragma once

#include <optional>
#include <string>

namespace calvex::platform::win32 {

// The variable's value exactly as the environment holds it, or none when unset.
std::optional<std::wstring> env_wide(const std::wstring& name);

}  // namespace calvex::platform::win32
