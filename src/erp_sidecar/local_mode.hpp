#pragma once

namespace calvex::erp_sidecar {

// CALVEX_LOCAL_ERP, trimmed and lower-cased, is one of "1", "on", "yes", "true".
// Read anew at every call; unset or non-Unicode means thin-client mode.
bool local_erp_enabled();

}  // namespace calvex::erp_sidecar
