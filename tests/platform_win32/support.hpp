#pragma once
// Helpers of the Win32 platform tests: temporary folders, environment changes that are
// undone, files, registry values seeded with reg.exe, and the child program built beside
// the tests.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "platform/process_run.hpp"
#include "platform/system.hpp"
#include "platform/win32/env_wide.hpp"
#include "platform/win32/windows.hpp"

namespace calvex::platform::win32::testing {

namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path_ = temp_dir() / ("calvex-w32-" + std::to_string(process_id()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Sets (or with none, removes) an environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::wstring name, std::optional<std::wstring> value)
        : name_(std::move(name)), saved_(env_wide(name_)) {
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(saved_); }

private:
    void set(const std::optional<std::wstring>& value) {
        ::SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
    }
    std::wstring name_;
    std::optional<std::wstring> saved_;
};

// Restores the working folder afterwards.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
    ~ScopedCurrentDir() {
        std::error_code ignored;
        fs::current_path(saved_, ignored);
    }

private:
    fs::path saved_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the child program has put the file in place; false if that never happens.
inline bool wait_for_file(const fs::path& path) {
    // Each file the child writes holds something: one still empty (seen under Wine on a
    // busy machine, though the child renames it into place) is not there yet.
    const auto filled = [&] {
        std::error_code unreadable;
        const auto size = fs::file_size(path, unreadable);
        return !unreadable && size > 0;
    };
    for (int i = 0; i < 3000 && !filled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return filled();
}

// The items of a NUL-terminated list as the child program writes them.
inline std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> items;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
        items.push_back(text.substr(begin, end - begin));
    }
    return items;
}

// The child program, built into the folder of the test executable.
inline fs::path child_program() { return current_exe()->parent_path() / "calvex_test_child.exe"; }

// A copy of the child program under another name, e.g. to stand in for taskkill.exe.
inline fs::path copy_child_program(const fs::path& folder, const std::wstring& name) {
    const fs::path target = folder / name;
    fs::copy_file(child_program(), target, fs::copy_options::overwrite_existing);
    return target;
}

// Seeds a registry value with reg.exe, the tool an administrator would use, started
// through run_captured. Wine now and then fails to start a program at all (an internal
// error of its process creation, not an exit code of the program): reg.exe is then
// started again, up to three times. The caller asserts the result (ASSERT_TRUE), so that a
// seeding that failed ends the test before it reads what is not there.
[[nodiscard]] inline ::testing::AssertionResult reg_add(const std::string& key, const std::string& name,
                                                        const std::string& type, const std::string& data) {
    const std::vector<std::string> arguments{"add", key, "/v", name, "/t", type, "/d", data, "/f"};
    auto output = run_captured("reg", arguments);
    for (int attempt = 1; !output && attempt < 3; ++attempt) output = run_captured("reg", arguments);
    if (!output) return ::testing::AssertionFailure() << "reg add " << key << " " << name << ": " << output.error().text();
    if (output->exit_code != 0) {
        return ::testing::AssertionFailure() << "reg add " << key << " " << name << " exited " << output->exit_code << ": "
                                             << output->std_out << output->std_err;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace calvex::platform::win32::testing
