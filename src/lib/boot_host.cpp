/*
 * Adapts the application handle to the starter's host: events go out with their result ignored,
 * and the state is looked up by type.
 */
#include "lib/boot_host.hpp"

#include "lib/erp_state.hpp"

namespace calvex::lib {

void AppBootHost::emit_event(std::string_view name, std::string payload_json) {
  (void)app_.emit(name, payload_json);
}

std::shared_ptr<erp_sidecar::ErpSidecar> AppBootHost::erp_sidecar() {
  return app_.state<erp_sidecar::ErpSidecar>();
}

}  // namespace calvex::lib
