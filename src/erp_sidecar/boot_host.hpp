#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "erp_sidecar/erp_sidecar.hpp"

namespace calvex::erp_sidecar {

// What the starter needs of the running application: sending events to its pages and
// finding its managed ErpSidecar. The desktop host adapts its application handle to it.
class BootHost {
public:
    virtual ~BootHost() = default;

    // Sends the event with the JSON payload to every page. Delivery is not checked; a
    // failed send is dropped by the host.
    virtual void emit_event(std::string_view name, std::string payload_json) = 0;

    // The registered state, or null when none is registered.
    virtual std::shared_ptr<ErpSidecar> erp_sidecar() = 0;
};

// The registered state; its absence is a fatal error.
std::shared_ptr<ErpSidecar> require_erp_sidecar(BootHost& host);

}  // namespace calvex::erp_sidecar
