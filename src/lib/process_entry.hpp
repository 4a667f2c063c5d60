#pragma once
// The program's entry.

namespace calvex::lib {

struct RunOptions;

// Reads the command line, prepares the main thread and calls app_main.
// Returns 0 when app_main returns, 101 when a fatal error escapes it.
int process_entry(int argc, char** argv);

// The same with other start-up options than the program's own (the command
// line still sets the switches); for tests that go through the whole entry.
int process_entry(int argc, char** argv, RunOptions options);

void app_main(const RunOptions& options);

}  // namespace calvex::lib
