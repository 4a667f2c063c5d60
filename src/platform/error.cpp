/*
 * Builds and formats Error values; a plain error has no OS code, so text() returns its bare
 * message.
 */
#include "platform/error.hpp"


namespace calvex::platform {

Error Error::plain(std::string message) {
    return Error{std::nullopt, std::move(message)};
}

std::string Error::text() const {
    if (!os_code) return message;
    return message + " (os error " + std::to_string(*os_code) + ")";
}

}  // namespace calvex::platform
