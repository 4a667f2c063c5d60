#include "platform/win32/taskkill.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "platform/win32/launch.hpp"

namespace calvex::platform::win32 {

std::optional<std::filesystem::path> system_program(std::wstring_view file_name) {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::filesystem::path(std::wstring_view(folder, length)) / file_name;
}

void run_taskkill(const std::filesystem::path& taskkill, std::uint32_t pid, std::chrono::milliseconds limit) noexcept {
    try {
        const std::array<std::string, 4> arguments{"/PID", std::to_string(pid), "/T", "/F"};
        LaunchRequest request = with_our_streams();
        request.program = taskkill;
        request.arguments = arguments;
        request.creation_flags = create_no_window;
        auto launched = launch(request);
        // Its outcome does not matter (the server may have ended already); only that it is over.
        const auto wait_ms = static_cast<DWORD>(limit.count());
        if (launched && ::WaitForSingleObject(launched->process.get(), wait_ms) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "taskkill did not end the process tree of %lu within %lld ms\n",
                         static_cast<unsigned long>(pid), static_cast<long long>(limit.count()));
        }
    } catch (...) {
        // Out of memory: nothing more can be done here, and the exit must go on.
    }
}

}  // namespace calvex::platform::win32
