/*
 * Win32 versions of the platform queries: the temporary folder, the process id, the command-line
 * arguments as UTF-8 and the ProgramFiles environment value. Each function stands alone, with no
 * state shared between them.
 */
#include "platform/system.hpp"

#include <memory>

#include "platform/win32/env_wide.hpp"
#include "platform/win32/wide.hpp"
#include "platform/win32/windows.hpp"

#include <shellapi.h>

namespace calvex::platform {

std::filesystem::path temp_dir() {
    // GetTempPathW returns the length without the terminator when the text fits, or the size it
    // needs (terminator included) when it does not, so the buffer starts at MAX_PATH + 1 wide
    // characters.
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return std::filesystem::path(L"C:\\Windows\\Temp\\");  // the system's own fallback
        // A length below the buffer size means the text fit, and the resize drops the trailing
        // null. Otherwise the buffer grows to the reported need and the call repeats: a need of
        // 300 with a 261-unit buffer returns 300, and the second call then returns 299, which
        // fits.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
        buffer.resize(length);
    }
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::vector<std::string> command_line_arguments() {
    struct LocalFreeDeleter {
        void operator()(wchar_t** list) const noexcept { ::LocalFree(list); }
    };
    int count = 0;
    // CommandLineToArgvW returns one block that LocalFree releases; the unique_ptr frees it on
    // every return, and a null result gives an empty list.
    const std::unique_ptr<wchar_t*, LocalFreeDeleter> list(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    if (!list) return arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    // The conversion is lossy, so an argument with an unpaired surrogate is still listed, with
    // U+FFFD in its place.
    for (int i = 0; i < count; ++i) arguments.push_back(win32::to_utf8_lossy(list.get()[i]));
    return arguments;
}

std::optional<std::filesystem::path> program_files_env() {
    std::optional<std::wstring> value = win32::env_wide(L"ProgramFiles");
    // An unset variable gives nullopt, not an empty path.
    if (!value) return std::nullopt;
    return std::filesystem::path(std::move(*value));
}

}  // namespace calvex::platform
