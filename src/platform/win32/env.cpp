/*
 * Reads an environment variable through the wide-character API and returns it as UTF-8, or none
 * when it is unset.
 */
#include "platform/env.hpp"

#include "platform/win32/env_wide.hpp"
#include "platform/win32/wide.hpp"

namespace calvex::platform {

std::optional<std::string> env_text(std::string_view name) {
    const std::optional<std::wstring> value = win32::env_wide(win32::to_wide(name));
    if (!value) return std::nullopt;
    return win32::to_utf8_exact(*value);  // unpaired surrogates: not Unicode text
}

}  // namespace calvex::platform
