#pragma once
// Generated PowerShell scripts in the temporary folder.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace calvex::setup_installer {

// <temp>/<prefix><pid>.ps1
std::filesystem::path generated_script_path(std::string_view prefix);

// Writes the script as UTF-8 with a byte-order mark: Windows PowerShell 5.1 reads a file
// without one in the ANSI code page, which would turn a folder such as C:\Users\Jürgen into
// another folder and could even end a quoted literal early.
std::expected<void, std::string> write_generated_script(const std::filesystem::path& path, std::string_view text);

// Removes the generated file; whatever else stands at that name (a folder above all) stays.
void remove_file_ignoring_errors(const std::filesystem::path& path);

// Removes a folder of this program's own making with everything in it.
void remove_folder_ignoring_errors(const std::filesystem::path& path);

}  // namespace calvex::setup_installer
