/*
 * Acts only on the exit run event, ending the kept ERP server; other events return at once.
 */
#include "erp_sidecar/run_event.hpp"

#include "erp_sidecar/server_slot.hpp"

namespace calvex::erp_sidecar {

void on_run_event(BootHost& host, RunEvent event) {
    if (event != RunEvent::exit) return;
    end_server_at_exit(*require_erp_sidecar(host));
}

}  // namespace calvex::erp_sidecar
