#pragma once

#include "erp_sidecar/boot_host.hpp"

namespace calvex::erp_sidecar {

// The run events of the event loop as far as the starter cares.
enum class RunEvent {
    exit,  // the last event of the loop; the process ends after it
    other,
};

// The run-event callback's body: at exit the server this program started is ended with
// its whole process tree, and waited for. A missing state or a broken lock is a FatalError.
void on_run_event(BootHost& host, RunEvent event);

}  // namespace calvex::erp_sidecar
