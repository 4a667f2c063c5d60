#include "platform/error.hpp"

#include <cerrno>
#include <cstring>

namespace calvex::platform {
namespace {

// strerror_r comes in a GNU (char*) and an XSI (int) flavour; accept both.
[[maybe_unused]] const char* pick_message(const char* result, const char*) { return result; }
[[maybe_unused]] const char* pick_message(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}

}  // namespace

Error Error::from_os_code(int code) {
    char buffer[256] = {};
    return Error{code, pick_message(strerror_r(code, buffer, sizeof buffer), buffer)};
}

Error Error::last_os_error() { return from_os_code(errno); }

}  // namespace calvex::platform
