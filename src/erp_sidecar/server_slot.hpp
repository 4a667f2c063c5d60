#pragma once

#include "erp_sidecar/erp_sidecar.hpp"
#include "platform/process.hpp"

namespace calvex::erp_sidecar {

// Keeps the started server for the exit. Once exit has been handled nobody would end it,
// so it is ended at once instead; answers whether it was kept. A broken child lock ends
// the server as well before its FatalError goes on.
bool keep_started_server(ErpSidecar& sidecar, platform::Child server);

// Takes the kept server out and ends its process tree, holding the child lock throughout,
// and marks exit as handled.
void end_server_at_exit(ErpSidecar& sidecar);

}  // namespace calvex::erp_sidecar
