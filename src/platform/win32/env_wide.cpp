#include "platform/win32/env_wide.hpp"

#include "platform/win32/windows.hpp"

namespace calvex::platform::win32 {

std::optional<std::wstring> env_wide(const std::wstring& name) {
    std::wstring value(128, L'\0');
    for (;;) {
        // A return of 0 is either an unset variable or an empty value; the last error tells.
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (length < value.size()) {  // fitted: length excludes the terminating NUL
            value.resize(length);
            return value;
        }
        value.resize(length);  // too small: length is the size needed, NUL included
    }
}

}  // namespace calvex::platform::win32
