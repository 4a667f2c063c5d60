#pragma once
// A failed allocation ends the process at once: one line "memory allocation
// of N bytes failed" on standard error, then abort. The program's operator
// new records the size it asked for and calls the new-handler installed here.

#include <cstddef>

namespace calvex::lib {

// Installs the reporting new-handler for the whole process.
void install_allocation_failure_handler();

// The new-handler: reports the size of the allocation that failed on this
// thread and aborts.
[[noreturn]] void report_allocation_failure();

}  // namespace calvex::lib
