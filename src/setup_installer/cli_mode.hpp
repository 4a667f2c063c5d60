#pragma once
// The setup switches on the command line (--uninstall, --maintain and their other forms).

#include <span>
#include <string>

#include "setup_installer/records.hpp"

namespace calvex::setup_installer {

// `arguments` as the platform splits the command line; the first (the program's own path)
// never counts.
CliMode read_cli_mode(std::span<const std::string> arguments);

// The running process's switches.
CliMode read_cli_mode();

}  // namespace calvex::setup_installer
