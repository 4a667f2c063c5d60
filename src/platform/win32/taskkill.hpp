#pragma once
// Ending a process tree with the system's taskkill.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace calvex::platform::win32 {

// A program of the system folder (GetSystemDirectoryW), never one found through PATH or
// in the current folder, where anyone could have put a file of that name.
std::optional<std::filesystem::path> system_program(std::wstring_view file_name);

// Runs `taskkill /PID <pid> /T /F` without a console window and with our standard
// streams, and waits for it, at most `limit`; a taskkill still running then is named on
// standard error and left (the kill-on-close job ends the tree with this program). Its
// failure to start and its exit code are ignored.
void run_taskkill(const std::filesystem::path& taskkill, std::uint32_t pid, std::chrono::milliseconds limit) noexcept;

}  // namespace calvex::platform::win32
