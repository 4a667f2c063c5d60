#pragma once
// Running a helper program to its end with its output captured, and starting a program
// that is left to run on its own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "platform/error.hpp"

namespace calvex::platform {

struct ProcessOutput {
  std::uint32_t exit_code = 0;
  std::string std_out;  // raw bytes as written
  std::string std_err;
};

// Runs `program` (looked up on PATH when it holds no separator) with `arguments`, each
// passed as one argument. Standard input is closed, standard output and error are read to
// their end, then the process is waited for without a time limit. The working folder and
// environment are inherited. On Windows the child gets no console window
// (CREATE_NO_WINDOW) and each argument is quoted for the child's command-line parser.
// A child ended by a signal reports 128 + the signal number.
std::expected<ProcessOutput, Error> run_captured(const std::string& program,
                                                 std::span<const std::string> arguments);

// Starts `program` without arguments, inheriting the working folder, environment and
// standard streams, and lets go of it at once: nothing waits for it and it outlives us.
std::expected<void, Error> start_detached(const std::filesystem::path& program);

}  // namespace calvex::platform
