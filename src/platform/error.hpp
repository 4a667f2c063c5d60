#pragma once

#include <optional>
#include <string>

namespace calvex::platform {

// Failure of an OS service. OS failures carry the system's code and its message for
// that code; failures found by our own checks (e.g. a program that is not on PATH)
// carry a message only.
struct Error {
    std::optional<int> os_code;
    std::string message;

    // The message for the code (errno on POSIX, GetLastError on Windows).
    static Error from_os_code(int code);
    // From the calling thread's last OS error.
    static Error last_os_error();
    static Error plain(std::string message);

    // "<message> (os error <code>)" for OS failures, the bare message otherwise.
    std::string text() const;
};

}  // namespace calvex::platform
