#pragma once
// An allowed page call's body, read from its scheme request in chunks on the
// main loop, so a large body never holds the window; reading stops at the
// size limit.

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/ipc/endpoint.hpp"

namespace calvex::shell::gtk {

void read_call_body(GObjectPtr<WebKitURISchemeRequest> request, PendingIpcCall call);

}  // namespace calvex::shell::gtk
