/*
 * Answers a status query from the port's current state and the started flag set by the boot
 * thread; for example, a closed port with the flag set gives the still-starting status.
 */
#include "erp_sidecar/boot_status_command.hpp"

#include "erp_sidecar/local_mode.hpp"
#include "platform/tcp.hpp"

namespace calvex::erp_sidecar {

ErpBootStatus erp_boot_status(ErpSidecar& sidecar, std::uint16_t port) {
    if (!local_erp_enabled()) return thin_client_status();

    const bool connected = platform::probe_loopback_port(port);
    const bool started = *sidecar.lock_started();  // taken after the probe, not during it
    if (connected) return reachable_status(started);
    return started ? still_starting_status() : not_started_status();
}

}  // namespace calvex::erp_sidecar
