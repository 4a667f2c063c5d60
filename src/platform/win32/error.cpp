/*
 * Turns a Windows error code into an Error that holds the system's own message, made into one line
 * of UTF-8.
 */
#include "platform/error.hpp"

#include <memory>
#include <string_view>

#include "platform/win32/wide.hpp"
#include "platform/win32/windows.hpp"

namespace calvex::platform {
namespace {

// The buffer from FORMAT_MESSAGE_ALLOCATE_BUFFER must be freed with LocalFree.
struct LocalFreeDeleter {
    void operator()(wchar_t* text) const noexcept { ::LocalFree(text); }
};

}  // namespace

Error Error::from_os_code(int code) {
    wchar_t* raw = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    // Taken before any return, so the buffer is freed on every path. unique_ptr skips the deleter
    // while raw is still null.
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(raw);
    if (length == 0) return Error{code, "Unknown error"};

    // System messages end in a line break that does not belong in a one-line text.
    std::wstring_view text(raw, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    return Error{code, win32::to_utf8_lossy(text)};
}

// GetLastError is read first, before any other call can change it.
Error Error::last_os_error() { return from_os_code(static_cast<int>(::GetLastError())); }

}  // namespace calvex::platform
