#include "platform/process_run.hpp"

#include <thread>

#include "platform/process.hpp"
#include "platform/win32/launch.hpp"

namespace calvex::platform {
namespace {

struct Pipe {
    win32::UniqueHandle read;
    win32::UniqueHandle write;
};

std::expected<Pipe, Error> make_pipe() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) return std::unexpected(Error::last_os_error());
    return Pipe{win32::UniqueHandle(read), win32::UniqueHandle(write)};
}

// Reads until every writer has closed its end.
void read_to_end(HANDLE pipe, std::string& text) {
    char buffer[65536];
    DWORD count = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) text.append(buffer, count);
}

std::expected<std::filesystem::path, Error> resolve(const std::string& program) {
    if (auto found = find_program(program)) return *found;
    return std::unexpected(Error::from_os_code(ERROR_FILE_NOT_FOUND));
}

}  // namespace

std::expected<ProcessOutput, Error> run_captured(const std::string& program, std::span<const std::string> arguments) {
    const auto executable = resolve(program);
    if (!executable) return std::unexpected(executable.error());
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());
    const win32::UniqueHandle no_input = win32::open_null_device(GENERIC_READ);
    if (!no_input) return std::unexpected(Error::last_os_error());

    win32::LaunchRequest request;
    request.program = *executable;
    request.arguments = arguments;
    request.creation_flags = win32::create_no_window;
    request.std_input = no_input.get();
    request.std_output = out->write.get();
    request.std_error = err->write.get();
    auto launched = win32::launch(request);
    if (!launched) return std::unexpected(launched.error());
    // Only the child may hold the write ends now, so the reads end when it does.
    out->write.reset();
    err->write.reset();

    // Anonymous pipes have no overlapped reads: one thread per stream, so that a child
    // filling one pipe never blocks while we wait on the other.
    ProcessOutput output;
    std::thread error_reader;
    try {
        error_reader = std::thread(read_to_end, err->read.get(), std::ref(output.std_err));
    } catch (const std::system_error& failure) {
        ::TerminateProcess(launched->process.get(), 1);
        return std::unexpected(Error::plain(failure.what()));
    }
    read_to_end(out->read.get(), output.std_out);
    error_reader.join();

    if (::WaitForSingleObject(launched->process.get(), INFINITE) != WAIT_OBJECT_0) {
        return std::unexpected(Error::last_os_error());
    }
    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(launched->process.get(), &exit_code)) return std::unexpected(Error::last_os_error());
    output.exit_code = exit_code;
    return output;
}

std::expected<void, Error> start_detached(const std::filesystem::path& program) {
    win32::LaunchRequest request = win32::with_our_streams();
    request.program = program;
    auto launched = win32::launch(request);
    if (!launched) return std::unexpected(launched.error());
    return {};  // the handles close here; the program runs on by itself
}

}  // namespace calvex::platform
