/*
 * Runs real programs through the platform's process helpers and checks what comes back:
 * run_captured for output, exit codes and start errors, start_detached for starts it does not wait
 * for, and the system facts. Tests that need files each get a TempFolder, which write_script fills
 * and wait_for_file watches.
 */
#include "platform/process_run.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/system.hpp"

namespace calvex::platform {
namespace {

namespace fs = std::filesystem;

// The name joins the process id with a per-process counter, so two folders in one run, or two test
// processes at once, do not share a path.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() / ("calvex-proc-test-" + std::to_string(process_id()) + "-" +
                                         std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error-code form of remove_all keeps a failed clean-up from throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

fs::path write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  // Owner read, write and execute only: enough to run the script directly through its #! line.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

bool wait_for_file(const fs::path& path) {
  // Polls at most 200 times 25 ms, about five seconds, before giving up.
  for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return fs::exists(path);
}

TEST(RunCaptured, CapturesBothStreamsExitCodeAndPassesArgumentsWhole) {
  // sh takes the word after the script as $0, so $@ is the five words after it; each printed with
  // a bar gives a b|it's|$(x)|line\nbreak| plus one more bar for the empty last word.
  const std::vector<std::string> args{"-c", "printf '%s|' \"$@\"; printf 'err' >&2; exit 7", "sh",
                                      "a b", "it's", "$(x)", "line\nbreak", ""};
  const auto output = run_captured("sh", args);
  ASSERT_TRUE(output.has_value()) << output.error().text();
  EXPECT_EQ(output->exit_code, 7u);
  EXPECT_EQ(output->std_out, "a b|it's|$(x)|line\nbreak||");
  EXPECT_EQ(output->std_err, "err");
}

TEST(RunCaptured, StandardInputIsClosedAndLargeOutputDoesNotBlock) {
  // 1 MiB on each stream would fill a pipe buffer that is not read at the same time.
  const std::vector<std::string> args{
      "-c", "cat; head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"};
  // cat ends, letting both heads run, only once standard input reaches its end.
  const auto output = run_captured("sh", args);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->exit_code, 0u);
  EXPECT_EQ(output->std_out.size(), 1048576u);
  EXPECT_EQ(output->std_err.size(), 1048576u);
}

TEST(RunCaptured, ReportsAProgramThatIsNotOnThePath) {
  const auto output = run_captured("calvex-no-such-program", {});
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().os_code, ENOENT);
  EXPECT_FALSE(output.error().text().empty());
}

TEST(RunCaptured, SignalledChildReportsAnExitCode) {
  const std::vector<std::string> args{"-c", "kill -9 $$"};
  const auto output = run_captured("sh", args);
  ASSERT_TRUE(output.has_value());
  // kill -9 ends the shell by signal 9, reported as 128 + 9 = 137.
  EXPECT_EQ(output->exit_code, 128u + 9u);
}

TEST(StartDetached, StartsWithoutArgumentsAndDoesNotWait) {
  TempFolder folder;
  const fs::path marker = folder.path() / "started";
  const fs::path program = write_script(
      folder.path() / "prog", "sleep 0.3; printf '%s' \"$#\" > '" + marker.string() + "'\n");
  const auto started = start_detached(program);
  ASSERT_TRUE(started.has_value()) << started.error().text();
  EXPECT_FALSE(fs::exists(marker));  // returned before the program got that far
  ASSERT_TRUE(wait_for_file(marker));
  // The redirection creates the file before printf writes to it, so a short pause lets the count
  // arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(marker);
  std::string count;
  in >> count;
  EXPECT_EQ(count, "0");
}

TEST(StartDetached, ReportsWhyTheStartFailed) {
  TempFolder folder;
  const fs::path not_executable = folder.path() / "data.exe";
  std::ofstream(not_executable) << "not a program";
  const auto result = start_detached(not_executable);
  ASSERT_FALSE(result.has_value());
  // The file is created without any execute bit, so the start is refused with EACCES rather than
  // ENOENT.
  EXPECT_EQ(result.error().os_code, EACCES);
  const auto missing = start_detached(folder.path() / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST(System, ProcessFacts) {
  EXPECT_GT(process_id(), 0u);
  EXPECT_FALSE(temp_dir().empty());
  const auto arguments = command_line_arguments();
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(arguments[0].find("test_platform"), std::string::npos);
}

TEST(System, ProgramFilesComesFromTheEnvironment) {
  ::setenv("ProgramFiles", "/opt/Program Files", 1);
  EXPECT_EQ(program_files_env(), std::filesystem::path("/opt/Program Files"));
  ::unsetenv("ProgramFiles");
  EXPECT_EQ(program_files_env(), std::nullopt);
}

}  // namespace
}  // namespace calvex::platform
#endif
