#include "erp_sidecar/server_slot.hpp"

#include <utility>

#include "erp_sidecar/fatal_error.hpp"

namespace calvex::erp_sidecar {

bool keep_started_server(ErpSidecar& sidecar, platform::Child server) {
    try {
        const auto slot = sidecar.lock_child();
        if (slot->exit_handled) {
            platform::end_process_tree(std::move(server));
            return false;
        }
        // The slot is empty here (one boot per process); replacing would only close handles.
        slot->child = std::move(server);
        return true;
    } catch (const FatalError&) {
        // Behind a broken lock the exit could never reach this server: do not leave it running.
        platform::end_process_tree(std::move(server));
        throw;
    }
}

void end_server_at_exit(ErpSidecar& sidecar) {
    const auto slot = sidecar.lock_child();
    slot->exit_handled = true;
    if (!slot->child) return;
    platform::end_process_tree(*std::move(slot->child));
    slot->child.reset();
}

}  // namespace calvex::erp_sidecar
