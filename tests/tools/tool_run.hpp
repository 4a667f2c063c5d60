/*
 * Test helpers that run a command line through the shell with its error output redirected into a
 * file, then read that file back together with the exit code. ScratchDir supplies the folder that
 * run_tool writes "stderr.txt" into, and it must outlive the call because its destructor deletes
 * the folder.
 */
#pragma once
// Runs a generator executable and collects its exit code and error output.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace calvex::tools::testing {

struct ToolResult {
  int exit_code = -1;
  std::string error_output;
};

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so "it's" becomes 'it'\''s'.
inline std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline ToolResult run_tool(const std::string& command_line, const std::filesystem::path& scratch) {
  const auto err = scratch / "stderr.txt";
  const int status = std::system((command_line + " 2>" + shell_quote(err.string())).c_str());
  ToolResult result;
  // Stays -1 when the child did not exit normally, for example when a signal ended it.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  result.error_output = text.str();
  return result;
}

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  // The process id suffix keeps parallel test processes apart, and remove_all first clears
  // anything a previous run left at the same path.
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace calvex::tools::testing
