#pragma once
// Helpers of the POSIX platform tests: scratch folders, environment, process states.

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace calvex::platform::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::string pattern = (parent / "calvex-platform-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class ScopedEnvVar {
public:
    ScopedEnvVar(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) previous_ = old;
        set(value);
    }
    ~ScopedEnvVar() { set(previous_); }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> previous_;
};

// The state letter of a process or thread from its stat file ("/proc/<pid>/stat"), or 0
// when it is gone.
inline char state_letter(const std::filesystem::path& stat) {
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line)) return 0;
    const auto name_end = line.rfind(')');
    return name_end != std::string::npos && line.size() > name_end + 2 ? line[name_end + 2] : 0;
}

inline char state_letter(int pid) { return state_letter("/proc/" + std::to_string(pid) + "/stat"); }

// The /proc folders of the threads of the process at /proc/<pid>; fewer when it ends meanwhile.
inline std::vector<std::filesystem::path> threads_of(const std::filesystem::path& process) {
    std::vector<std::filesystem::path> threads;
    std::error_code error;
    std::filesystem::directory_iterator it(process / "task", error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        threads.push_back(it->path());
    }
    return threads;
}

// Running: exists and one of its threads has not ended. A zombie has ended, unless it is
// only the main thread that has (pthread_exit in main) while others run on.
inline bool is_running(int pid) {
    const char state = state_letter(pid);
    if (state == 0) return false;
    if (state != 'Z' && state != 'X') return true;
    for (const auto& thread_folder : threads_of("/proc/" + std::to_string(pid))) {
        const char thread = state_letter(thread_folder / "stat");
        if (thread != 0 && thread != 'Z' && thread != 'X') return true;
    }
    return false;
}

// Bounded only so that a broken test cannot hang.
inline bool wait_until(auto condition, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The working folder of the process at /proc/<pid>, empty when it cannot be read (ended
// meanwhile, or not ours). A process whose main thread has ended shows it only through
// its other threads.
inline std::filesystem::path working_folder(const std::filesystem::path& process) {
    std::error_code unreadable;
    auto cwd = std::filesystem::read_symlink(process / "cwd", unreadable);
    if (!unreadable) return cwd;
    for (const auto& thread : threads_of(process)) {
        std::error_code gone;
        cwd = std::filesystem::read_symlink(thread / "cwd", gone);
        if (!gone) return cwd;
    }
    return {};
}

// The running processes whose working folder is `folder`: every process of a tree started
// there, however it left its parent's group or session, until it changes folder.
inline std::vector<int> processes_working_in(const std::filesystem::path& folder) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (working_folder(entry.path()) == folder && is_running(std::stoi(name))) found.push_back(std::stoi(name));
    }
    return found;
}

}  // namespace calvex::platform::testing
#endif
