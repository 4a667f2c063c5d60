/*
 * Starts the program: installs the allocation-failure handler, sets automation from the command
 * line, runs app_main and ends fatally on any exception escaping it.
 */
#include "lib/process_entry.hpp"

#include <exception>
#include <string_view>

#include "lib/alloc_failure.hpp"
#include "lib/run.hpp"

namespace calvex::lib {

void app_main(const RunOptions& options) { run(options); }

int process_entry(int argc, char** argv) { return process_entry(argc, argv, RunOptions{}); }

int process_entry(int argc, char** argv, RunOptions options) {
  install_allocation_failure_handler();
  // Skips argv[0]; any other argument equal to --automation enables it, and the rest are ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  try {
    app_main(options);
  } catch (const std::exception& e) {
    shell::exit_fatally(e.what());
  } catch (...) {
    shell::exit_fatally("unknown fatal error");
  }
  return 0;
}

}  // namespace calvex::lib
