#pragma once

#include <stdexcept>

namespace calvex::erp_sidecar {

// A failure the starter does not recover from: a broken lock, the missing managed state,
// a thread that cannot be created. On the boot thread it ends that thread only; raised
// in a command body or the run-event callback, it is the caller's fatal error.
class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace calvex::erp_sidecar
