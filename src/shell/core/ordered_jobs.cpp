/*
 * Runs one job; on failure writes one line naming the job, with the message of a std::exception,
 * to standard error.
 */
#include "shell/core/ordered_jobs.hpp"

#include <cstdio>
#include <exception>

#include "shell/core/fatal.hpp"

namespace calvex::shell {

void run_reporting_failure(std::move_only_function<void()>& job, std::string_view what) noexcept {
  std::string error;
  try {
    job();
    return;
  } catch (const std::exception& e) {
    error = ": " + single_line(e.what());
  } catch (...) {
  }
  const std::string line = std::string(what) + " ended with an error" + error + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace calvex::shell
