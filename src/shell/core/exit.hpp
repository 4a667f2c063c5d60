#pragma once
// Ending the run: exit requested, then exit (seen once), then the loop stops.

#include "shell/core/handle.hpp"

namespace calvex::shell {

// Main thread. Later requests after the first are ignored.
void request_exit(const AppHandle& app, int exit_code);

}  // namespace calvex::shell
