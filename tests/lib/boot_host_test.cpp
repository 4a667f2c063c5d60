// The ERP starter's view of the application: state by type, events to pages.
#include <gtest/gtest.h>

#include "host_app.hpp"
#include "erp_sidecar/boot_status.hpp"
#include "lib/boot_host.hpp"
#include "shell/core/app_core.hpp"

namespace calvex::lib {
namespace {

TEST(AppBootHost, FindsTheManagedStateOrNothing) {
  testing::HostApp with;
  testing::HostApp without(false);
  // The host hands out the very pointer that the application manages.
  EXPECT_EQ(AppBootHost(with.app->handle()).erp_sidecar(),
            with.app->handle().state<erp_sidecar::ErpSidecar>());
  EXPECT_NE(AppBootHost(with.app->handle()).erp_sidecar(), nullptr);
  // HostApp(false) manages no ErpSidecar, so the lookup gives null.
  EXPECT_EQ(AppBootHost(without.app->handle()).erp_sidecar(), nullptr);
}

TEST(AppBootHost, EventsReachListeningPagesAndBadOnesAreDropped) {
  testing::HostApp host;
  // Window main listens for erp-boot, so a valid event becomes a script run in that page.
  host.app->handle().core().events.listen("main", "erp-boot", 1);
  AppBootHost boot(host.app->handle());
  boot.emit_event("erp-boot", erp_sidecar::to_json_text(erp_sidecar::thin_client_status()));
  boot.emit_event("erp boot", "{}");      // invalid name: dropped
  boot.emit_event("erp-boot", "{broken");  // not JSON: dropped
  // Sent events are queued on the fake runtime until drain runs them. Only the valid one turns
  // into a script.
  host.runtime->drain();
  ASSERT_EQ(host.runtime->scripts.size(), 1u);
  EXPECT_NE(host.runtime->scripts[0].second.find("Thin client bereit"), std::string::npos);
}

}  // namespace
}  // namespace calvex::lib
