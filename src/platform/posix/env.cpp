/*
 * Reads an environment variable with getenv and returns a copy only when it is set and valid
 * UTF-8.
 */
#include "platform/env.hpp"

#include <cstdlib>

#include "platform/text.hpp"

namespace calvex::platform {

std::optional<std::string> env_text(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace calvex::platform
