#pragma once

#include <optional>

#include "erp_sidecar/poisonable_mutex.hpp"
#include "platform/process.hpp"

namespace calvex::erp_sidecar {

struct ChildSlot {
    // The ERP server this program started; stored by the boot thread, ended at exit.
    std::optional<platform::Child> child;
    // Set when exit was handled: a server stored after that would never be ended.
    bool exit_handled = false;
};

// The starter's managed state, one per process. Its two locks are independent and never
// held together.
class ErpSidecar {
public:
    // Throw FatalError "erp child lock" / "erp started lock" once a holder has failed.
    PoisonableMutex<ChildSlot>::Guard lock_child() { return child_.lock(); }
    PoisonableMutex<bool>::Guard lock_started() { return started_.lock(); }

private:
    PoisonableMutex<ChildSlot> child_{"erp child lock"};
    // True once this program has started an ERP server; never set back.
    PoisonableMutex<bool> started_{"erp started lock", false};
};

}  // namespace calvex::erp_sidecar
