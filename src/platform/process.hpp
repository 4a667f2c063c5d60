#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace calvex::platform {

// What the OS gave us for a started process. Windows fills in the process and primary
// thread handles; POSIX has the process id and that of the guard which ends the
// process and all it started when this program goes.
struct NativeChild {
    std::uint32_t pid = 0;
    std::uintptr_t process_handle = 0;
    std::uintptr_t thread_handle = 0;
    std::uint32_t guard_pid = 0;
};

// A started process that nobody waits for. Releasing the holder closes its handles and
// does not end the process.
class Child {
public:
    explicit Child(NativeChild native) noexcept : native_(native) {}
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    std::uint32_t id() const noexcept { return native_.pid; }
    const NativeChild& native() const noexcept { return native_; }

private:
    void close_handles() noexcept;  // per platform

    NativeChild native_;
};

// The first executable regular file of that name in the PATH folders, as an absolute
// path. A name that contains a folder separator is taken as the path itself.
std::optional<std::filesystem::path> find_program(std::string_view program);

// Starts a program found through find_program, in the working folder, with this process's
// environment, standard output and error on the null device and standard input
// inherited, and returns without waiting. Windows: no console window. POSIX: the process
// leads a process group of its own.
// The process and everything it starts never outlive this program, however it ends:
// Windows puts it into a job that ends with this process; POSIX starts it under a guard
// (posix/process_guard.hpp).
// A program that is not on PATH fails with the message "program not found".
std::expected<Child, Error> start_background_process(std::string_view program,
                                                     std::span<const std::string> args,
                                                     const std::filesystem::path& working_dir);

// How long end_process_tree waits for a tree in which nothing ends: a program's exit that
// ends its tree must stay within a bound whatever the tree does.
inline constexpr std::chrono::milliseconds process_tree_end_limit{1000};

// Ends the process and every process it started, forcibly, and waits for that to
// finish: on Windows at most process_tree_end_limit; on POSIX while the tree shrinks,
// process_tree_end_limit at a time, so a busy machine slows the end but does not cut it
// short. What is still running then is named on standard error. Failures (e.g. a process that has already ended) are ignored.
// Windows: taskkill /PID <id> /T /F from the system folder, waited for. POSIX: the guard
// is asked to end the tree and waited for; it kills every process below it.
void end_process_tree(Child child) noexcept;

// Tells whether a started process has ended, without waiting and without taking it from
// whoever ends it later. Made from the child before it is handed on.
class ExitWatch {
public:
    explicit ExitWatch(const Child& child);
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;
    ~ExitWatch();

    // The exit code once the process has ended (POSIX: 128 + the signal for a process
    // ended by a signal); none while it runs or when that cannot be told.
    std::optional<std::uint32_t> exit_code() const noexcept;

private:
    std::intptr_t handle_ = -1;  // a pidfd of the guard (POSIX), a process handle (Windows)
};

}  // namespace calvex::platform
