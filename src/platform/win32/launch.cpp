#include "platform/win32/launch.hpp"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/wide.hpp"

namespace calvex::platform::win32 {
namespace {

// Inheritable copies exist only while this lock is held, from their creation until the
// child has been created. A child of another thread can therefore never inherit the
// write end of someone else's pipe (which would keep that pipe open until it ends),
// even where the explicit handle list below is not honoured.
std::mutex& launch_lock() {
    static std::mutex lock;
    return lock;
}

UniqueHandle inheritable_copy(HANDLE handle) {
    if (!UniqueHandle::is_valid(handle)) return {};
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (!::DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return {};
    return UniqueHandle(copy);
}

// The PROC_THREAD_ATTRIBUTE_HANDLE_LIST that restricts inheritance to the given handles.
class HandleListAttribute {
public:
    explicit HandleListAttribute(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    HandleListAttribute(const HandleListAttribute&) = delete;
    HandleListAttribute& operator=(const HandleListAttribute&) = delete;
    ~HandleListAttribute() {
        if (initialised_) ::DeleteProcThreadAttributeList(list());
    }

    std::expected<LPPROC_THREAD_ATTRIBUTE_LIST, Error> build() {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<unsigned char[]>(size);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
            return std::unexpected(Error::last_os_error());
        }
        initialised_ = true;
        if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            return std::unexpected(Error::last_os_error());
        }
        return list();
    }

private:
    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get()); }

    std::vector<HANDLE> handles_;  // must outlive the attribute list
    std::unique_ptr<unsigned char[]> storage_;
    bool initialised_ = false;
};

bool needs_quotes(std::wstring_view argument) {
    return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
    if (!needs_quotes(argument)) return std::wstring(argument);
    // Backslashes are literal except in front of a quote, where they escape: a run of n
    // backslashes before a quote (or before the closing quote) is written as 2n.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring build_command_line(const std::filesystem::path& program, std::span<const std::string> arguments) {
    std::wstring line = L"\"" + program.native() + L"\"";
    for (const std::string& argument : arguments) {
        line.push_back(L' ');
        line += quote_argument(to_wide(argument));
    }
    return line;
}

UniqueHandle open_null_device(DWORD access) {
    return UniqueHandle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
}

LaunchRequest with_our_streams() {
    LaunchRequest request;
    request.std_input = ::GetStdHandle(STD_INPUT_HANDLE);
    request.std_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    request.std_error = ::GetStdHandle(STD_ERROR_HANDLE);
    return request;
}

std::expected<Launched, Error> launch(const LaunchRequest& request) {
    std::wstring command_line = build_command_line(request.program, request.arguments);  // CreateProcessW may write to it

    const std::lock_guard guard(launch_lock());
    const UniqueHandle input = inheritable_copy(request.std_input);
    const UniqueHandle output = inheritable_copy(request.std_output);
    const UniqueHandle error = inheritable_copy(request.std_error);

    std::vector<HANDLE> inherited;
    for (const UniqueHandle* handle : {&input, &output, &error}) {
        if (*handle) inherited.push_back(handle->get());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error.get();

    DWORD flags = request.creation_flags;
    HandleListAttribute attribute(inherited);
    if (!inherited.empty()) {
        auto list = attribute.build();
        if (!list) return std::unexpected(list.error());
        startup.lpAttributeList = *list;
        startup.StartupInfo.cb = sizeof startup;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION info{};
    const BOOL created = ::CreateProcessW(
        request.program.c_str(), command_line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags,
        nullptr, request.working_dir ? request.working_dir->c_str() : nullptr, &startup.StartupInfo, &info);
    if (!created) return std::unexpected(Error::last_os_error());
    return Launched{info.dwProcessId, UniqueHandle(info.hProcess), UniqueHandle(info.hThread)};
}

}  // namespace calvex::platform::win32
