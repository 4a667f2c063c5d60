/*
 * Names, writes and removes generated PowerShell scripts in the temporary folder. Each name
 * carries the process id, so two setups running at once use different files. The script is written
 * with a UTF-8 byte-order mark, and the removers ignore every error.
 */
#include "setup_installer/generated_script.hpp"

#include "platform/system.hpp"
#include "setup_installer/file_io.hpp"

namespace calvex::setup_installer {

std::filesystem::path generated_script_path(std::string_view prefix) {
  return platform::temp_dir() / (std::string(prefix) + std::to_string(platform::process_id()) + ".ps1");
}

std::expected<void, std::string> write_generated_script(const std::filesystem::path& path, std::string_view text) {
  // These three bytes are the UTF-8 byte-order mark.
  std::string bytes = "\xEF\xBB\xBF";
  bytes.append(text);
  return write_file(path, bytes);
}

void remove_file_ignoring_errors(const std::filesystem::path& path) {
  std::error_code ignored;
  // std::filesystem::remove would also take an empty folder.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) return;
  std::filesystem::remove(path, ignored);
}

void remove_folder_ignoring_errors(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace calvex::setup_installer
