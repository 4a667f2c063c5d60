#pragma once
// Process creation shared by every way this program starts another one.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/windows.hpp"

namespace calvex::platform::win32 {

// No console window for console programs (PowerShell, taskkill, node).
constexpr DWORD create_no_window = 0x08000000;

struct LaunchRequest {
    std::filesystem::path program;  // the program file itself; never searched for
    std::span<const std::string> arguments;
    DWORD creation_flags = 0;
    std::optional<std::filesystem::path> working_dir;  // none: inherit ours
    // The child's standard streams; a missing handle gives the child none.
    // The handles need not be inheritable: launch() makes inheritable copies.
    HANDLE std_input = nullptr;
    HANDLE std_output = nullptr;
    HANDLE std_error = nullptr;
};

struct Launched {
    DWORD pid = 0;
    UniqueHandle process;
    UniqueHandle thread;
};

std::expected<Launched, Error> launch(const LaunchRequest& request);

// A launch request whose child gets this process's standard streams.
LaunchRequest with_our_streams();

// One argument quoted so that the child's command-line parser (CommandLineToArgvW and
// the C runtime's) gives it back unchanged.
std::wstring quote_argument(std::wstring_view argument);

// The program (quoted as a whole; a path holds no quotes) and each argument, quoted.
std::wstring build_command_line(const std::filesystem::path& program, std::span<const std::string> arguments);

// The null device, for a stream whose content nobody wants.
UniqueHandle open_null_device(DWORD access);

}  // namespace calvex::platform::win32
