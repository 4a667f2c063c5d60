// A small console program that the Win32 platform tests start as a child. What it does
// is chosen by its first argument; with none, by CALVEX_CHILD_MODE. Copied under the
// name taskkill.exe or node.exe it stands in for those programs and records how it was
// started (working folder, then each argument, NUL-terminated) in CALVEX_CHILD_RECORD.
#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "platform/system.hpp"
#include "platform/win32/env_wide.hpp"
#include "platform/win32/wide.hpp"
#include "platform/win32/windows.hpp"

namespace {

using calvex::platform::win32::env_wide;
using calvex::platform::win32::to_utf8_lossy;

void write_all(DWORD stream, const std::string& bytes) {
    const HANDLE handle = ::GetStdHandle(stream);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
        if (!::WriteFile(handle, bytes.data() + done, chunk, &written, nullptr)) return;
        done += written;
    }
}

// Written aside and renamed into place, so that a test waiting for the file never reads
// it half written.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path part = path;
    part += L".part";
    std::ofstream(part, std::ios::binary) << bytes;
    ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string current_folder() {
    wchar_t buffer[32768];
    const DWORD length = ::GetCurrentDirectoryW(32768, buffer);
    return to_utf8_lossy(std::wstring_view(buffer, length));
}

void wait_for(const std::filesystem::path& file) {
    while (!std::filesystem::exists(file)) ::Sleep(20);
}

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// Stand-in for taskkill.exe / node.exe. CALVEX_CHILD_DELAY_MS delays its record, as a
// slow program does; CALVEX_CHILD_HOLD names a file it waits for first, as a hanging one.
int record(int argc, wchar_t** argv) {
    if (const auto delay = env_wide(L"CALVEX_CHILD_DELAY_MS")) ::Sleep(std::stoul(*delay));
    if (const auto hold = env_wide(L"CALVEX_CHILD_HOLD")) wait_for(*hold);
    std::string text = current_folder() + '\0';
    for (int i = 1; i < argc; ++i) text += to_utf8_lossy(argv[i]) + '\0';
    if (const auto file = env_wide(L"CALVEX_CHILD_RECORD")) write_file(*file, text);
    const auto code = env_wide(L"CALVEX_CHILD_EXIT");
    return code ? std::stoi(*code) : 0;
}

// Started without arguments by start_detached.
int detached(int argc) {
    wait_for(*env_wide(L"CALVEX_CHILD_GO"));
    write_file(*env_wide(L"CALVEX_CHILD_MARK"), std::to_string(argc - 1));
    return 0;
}

int command(std::wstring_view name, int argc, wchar_t** argv) {
    const auto arg = [&](int i) { return std::wstring(i < argc ? argv[i] : L""); };
    if (name == L"echo-args") {  // as the C runtime split the command line
        std::string out;
        for (int i = 2; i < argc; ++i) out += to_utf8_lossy(argv[i]) + '\0';
        write_all(STD_OUTPUT_HANDLE, out);
        return 0;
    }
    if (name == L"echo-cli") {  // as the platform layer splits it
        std::string out;
        const std::vector<std::string> arguments = calvex::platform::command_line_arguments();
        for (std::size_t i = 2; i < arguments.size(); ++i) out += arguments[i] + '\0';
        write_all(STD_OUTPUT_HANDLE, out);
        return 0;
    }
    if (name == L"streams") {  // streams <stdout text> <stderr text> <exit code>
        write_all(STD_OUTPUT_HANDLE, to_utf8_lossy(arg(2)));
        write_all(STD_ERROR_HANDLE, to_utf8_lossy(arg(3)));
        return static_cast<int>(std::stoul(arg(4)));
    }
    if (name == L"flood") {  // flood <bytes>: that much on both streams, interleaved
        const std::size_t total = std::stoul(arg(2));
        const std::string chunk(4096, 'x');
        for (std::size_t done = 0; done < total; done += chunk.size()) {
            write_all(STD_OUTPUT_HANDLE, chunk.substr(0, std::min(chunk.size(), total - done)));
            write_all(STD_ERROR_HANDLE, chunk.substr(0, std::min(chunk.size(), total - done)));
        }
        return 0;
    }
    if (name == L"read-stdin") {  // the number of bytes on standard input
        std::size_t count = 0;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
            count += got;
        }
        write_all(STD_OUTPUT_HANDLE, std::to_string(count));
        return 0;
    }
    if (name == L"console") {  // console [file]: whether it has a console, and whether that shows a window
        DWORD attached[4];
        const bool console = ::GetConsoleProcessList(attached, 4) > 0;
        const bool window = ::GetConsoleWindow() != nullptr;
        const std::string state = std::string(console ? "console" : "no console") + (window ? ", window" : ", no window");
        if (argc > 2) {
            write_file(arg(2), state);
        } else {
            write_all(STD_OUTPUT_HANDLE, state);
        }
        return 0;
    }
    if (name == L"write-cwd") {  // write-cwd <file>
        write_file(arg(2), current_folder());
        return 0;
    }
    if (name == L"wait-for") {  // wait-for <file>
        wait_for(arg(2));
        return 0;
    }
    if (name == L"with-grandchild") {  // with-grandchild <pid file> <release file>: both wait for the release
        std::wstring line = L"\"" + std::wstring(argv[0]) + L"\" wait-for \"" + arg(3) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            return 101;
        }
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
        write_file(arg(2), std::to_string(info.dwProcessId));
        wait_for(arg(3));
        return 0;
    }
    if (name == L"exit-with") {  // exit-with <code>
        return static_cast<int>(std::stoul(arg(2)));
    }
    write_all(STD_ERROR_HANDLE, "unknown command\n");
    return 100;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const auto exe = calvex::platform::current_exe();
    const std::wstring self = exe ? lower(exe->filename().wstring()) : L"";
    if (self == L"taskkill.exe" || self == L"node.exe") {
        return record(argc, argv);
    }
    if (argc == 1 && env_wide(L"CALVEX_CHILD_MODE") == L"detached") return detached(argc);
    if (argc < 2) return 100;
    return command(argv[1], argc, argv);
}
