/*
 * POSIX answers to the process-wide queries: the temporary folder from TMPDIR, the process id, the
 * arguments read back from /proc, and the ProgramFiles variable as it stands.
 */
#include "platform/system.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/text.hpp"

namespace calvex::platform {

std::filesystem::path temp_dir() {
  // A TMPDIR that is set but empty counts as unset, so the answer falls back to /tmp.
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::vector<std::string> command_line_arguments() {
  // /proc keeps the arguments exactly as exec received them, NUL-terminated each.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // Each NUL ends one argument: "a\0b\0" gives "a" (start 0, end 1), then "b" (start 2, end 3),
  // then start 4 stops the loop. Without a final NUL the rest up to the end is the last argument.
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    arguments.push_back(utf8_lossy(std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  return arguments;
}

std::optional<std::filesystem::path> program_files_env() {
  const char* value = std::getenv("ProgramFiles");
  // Only an unset variable gives nullopt; a set but empty one gives an empty path.
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace calvex::platform
