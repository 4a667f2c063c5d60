#pragma once
// The local ERP starter's view of the running application.

#include <memory>

#include "erp_sidecar/boot_host.hpp"
#include "shell/core/handle.hpp"

namespace calvex::lib {

class AppBootHost final : public erp_sidecar::BootHost {
 public:
  explicit AppBootHost(shell::AppHandle app) : app_(std::move(app)) {}

  // A failed send is dropped: nobody waits for an event.
  void emit_event(std::string_view name, std::string payload_json) override;
  std::shared_ptr<erp_sidecar::ErpSidecar> erp_sidecar() override;

 private:
  shell::AppHandle app_;
};

}  // namespace calvex::lib
