/*
 * Gets paths from the system through calls that fill a caller's buffer. Each one retries with a
 * bigger buffer until the result fits, and returns it as a filesystem path.
 */
#include "platform/paths.hpp"

#include <string>

#include "platform/win32/file_query.hpp"
#include "platform/win32/wide.hpp"

namespace calvex::platform {

std::expected<std::filesystem::path, Error> current_exe() {
    // GetModuleFileNameW truncates silently apart from the last error; grow until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::unexpected(Error::last_os_error());
        // A length equal to the buffer size means the name was cut off.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
        // This call does not report the size it needs, so the buffer doubles: 260, then 520, and
        // so on.
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<std::filesystem::path, Error> current_dir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return std::unexpected(Error::last_os_error());
        // A fit returns the length without the NUL. Otherwise the returned value is the size
        // needed.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
        buffer.resize(length);  // the size needed, NUL included
    }
}

std::expected<std::filesystem::path, Error> canonical_path(const std::filesystem::path& path) {
    // The handle follows links, so the name is that of the target. A missing path fails here with
    // the open's error.
    const win32::UniqueHandle handle = win32::open_for_query(path);
    if (!handle) return std::unexpected(Error::last_os_error());

    // Flags 0: the normalised name with the drive letter, in the \\?\ form the system reports.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (length == 0) return std::unexpected(Error::last_os_error());
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
        buffer.resize(length);  // the size needed, NUL included
    }
}

// Lossy conversion, so a name that is not valid UTF-16 can still be shown.
std::string path_display(const std::filesystem::path& path) { return win32::to_utf8_lossy(path.native()); }

}  // namespace calvex::platform
