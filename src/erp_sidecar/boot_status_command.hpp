#pragma once

#include <cstdint>

#include "erp_sidecar/boot_status.hpp"
#include "erp_sidecar/erp_sidecar.hpp"

namespace calvex::erp_sidecar {

// Body of get_erp_boot_status: the thin-client status without probing when local mode is
// off; otherwise one probe of the port and the started flag choose the answer. ready is
// true in every answer. A broken started lock is a FatalError.
ErpBootStatus erp_boot_status(ErpSidecar& sidecar, std::uint16_t port = ERP_PORT);

}  // namespace calvex::erp_sidecar
