/*
 * Turns a missing registered ErpSidecar into a FatalError, so code past require_erp_sidecar can
 * rely on a non-null shared pointer.
 */
#include "erp_sidecar/boot_host.hpp"

#include "erp_sidecar/fatal_error.hpp"

namespace calvex::erp_sidecar {

std::shared_ptr<ErpSidecar> require_erp_sidecar(BootHost& host) {
    auto sidecar = host.erp_sidecar();
    if (!sidecar) {
        throw FatalError(
            "state not managed: calvex_desktop_lib::erp_sidecar::ErpSidecar must be registered before use");
    }
    return sidecar;
}

}  // namespace calvex::erp_sidecar
