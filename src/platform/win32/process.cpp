#include "platform/process.hpp"

#include <vector>

#include "platform/fs.hpp"
#include "platform/win32/env_wide.hpp"
#include "platform/win32/job.hpp"
#include "platform/win32/launch.hpp"
#include "platform/win32/taskkill.hpp"
#include "platform/win32/wide.hpp"

namespace calvex::platform {
namespace {

bool names_a_path(std::wstring_view program) {
    return program.find_first_of(L"\\/:") != std::wstring_view::npos;
}

// PATH entries are separated by ';' and may be enclosed in quotes.
std::vector<std::filesystem::path> search_folders() {
    std::vector<std::filesystem::path> folders;
    const std::optional<std::wstring> search_path = win32::env_wide(L"PATH");
    if (!search_path) return folders;
    std::wstring_view rest = *search_path;
    while (!rest.empty()) {
        const std::size_t end = rest.find(L';');
        std::wstring_view entry = rest.substr(0, end);
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
        std::filesystem::path folder(entry);
        // Relative entries would make the result depend on the current folder: skipped.
        if (!entry.empty() && folder.is_absolute()) folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace

void Child::close_handles() noexcept {
    for (const std::uintptr_t handle : {native_.process_handle, native_.thread_handle}) {
        win32::UniqueHandle owned(reinterpret_cast<HANDLE>(handle));  // closes it
    }
    native_ = NativeChild{};
}

std::optional<std::filesystem::path> find_program(std::string_view program) {
    if (program.empty()) return std::nullopt;
    std::wstring name = win32::to_wide(program);
    if (names_a_path(name)) return std::filesystem::path(std::move(name));
    // Like the system's own search for a program given by name: ".exe" is implied when the
    // name has no extension. The current folder is not searched.
    if (!std::filesystem::path(name).has_extension()) name += L".exe";
    for (const std::filesystem::path& folder : search_folders()) {
        std::filesystem::path candidate = folder / name;
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::expected<Child, Error> start_background_process(std::string_view program,
                                                     std::span<const std::string> args,
                                                     const std::filesystem::path& working_dir) {
    const std::optional<std::filesystem::path> executable = find_program(program);
    if (!executable) return std::unexpected(Error::plain("program not found"));

    const win32::UniqueHandle null_device = win32::open_null_device(GENERIC_WRITE);
    if (!null_device) return std::unexpected(Error::last_os_error());
    win32::LaunchRequest request;
    request.program = *executable;
    request.arguments = args;
    // Suspended until it is in the job, so that nothing it starts escapes the job.
    request.creation_flags = win32::create_no_window | CREATE_SUSPENDED;
    request.working_dir = working_dir;
    request.std_input = ::GetStdHandle(STD_INPUT_HANDLE);
    request.std_output = null_device.get();
    request.std_error = null_device.get();
    auto launched = win32::launch(request);
    if (!launched) return std::unexpected(launched.error());
    // Without a job (the system refused one) the process still runs and is ended at exit
    // by taskkill; only a crash of this program would leave it behind.
    if (const win32::KillOnCloseJob* job = win32::background_job()) (void)job->assign(launched->process.get());
    ::ResumeThread(launched->thread.get());
    return Child(NativeChild{
        .pid = launched->pid,
        .process_handle = reinterpret_cast<std::uintptr_t>(launched->process.release()),
        .thread_handle = reinterpret_cast<std::uintptr_t>(launched->thread.release()),
    });
}

void end_process_tree(Child child) noexcept {
    if (child.id() == 0) return;
    try {
        if (const auto taskkill = win32::system_program(L"taskkill.exe")) {
            win32::run_taskkill(*taskkill, child.id(), process_tree_end_limit);
        }
    } catch (...) {
        // Out of memory: nothing more can be done here, and the exit must go on.
    }
}

ExitWatch::ExitWatch(const Child& child) {
    const auto process = reinterpret_cast<HANDLE>(child.native().process_handle);
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (win32::UniqueHandle::is_valid(process) &&
        ::DuplicateHandle(self, process, self, &copy, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
        handle_ = reinterpret_cast<std::intptr_t>(copy);
    }
}

ExitWatch::~ExitWatch() {
    if (handle_ != -1) win32::UniqueHandle owned(reinterpret_cast<HANDLE>(handle_));  // closes it
}

std::optional<std::uint32_t> ExitWatch::exit_code() const noexcept {
    if (handle_ == -1) return std::nullopt;
    const auto process = reinterpret_cast<HANDLE>(handle_);
    DWORD code = 0;
    if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process, &code)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(code);
}

}  // namespace calvex::platform
