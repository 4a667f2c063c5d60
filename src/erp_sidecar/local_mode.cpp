/*
 * Decides whether the local ERP starter is on by reading CALVEX_LOCAL_ERP at every call and
 * matching it against a fixed set of on-words.
 */
#include "erp_sidecar/local_mode.hpp"

#include <array>
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/env.hpp"
#include "platform/text.hpp"

namespace calvex::erp_sidecar {

bool local_erp_enabled() {
    const auto value = platform::env_text("CALVEX_LOCAL_ERP");
    if (!value) return false;
    // Example: " YES " becomes "yes" and matches, while "enabled" does not.
    const std::string normalised = platform::ascii_lowercase(platform::trim_unicode_whitespace(*value));
    constexpr std::array<std::string_view, 4> on_values{"1", "on", "yes", "true"};
    return std::ranges::find(on_values, normalised) != on_values.end();
}

}  // namespace calvex::erp_sidecar
