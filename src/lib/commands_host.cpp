#include "erp_sidecar/boot_status_command.hpp"
#include "lib/command_table.hpp"
#include "lib/erp_state.hpp"
#include "lib/reply.hpp"
#include "setup_installer/package_version.hpp"

namespace calvex::lib {

namespace {

// No page arguments; the managed ErpSidecar is looked up by type. The body
// runs on the calling (main) thread and may probe the local port.
void get_erp_boot_status(shell::Invocation call) {
  auto sidecar = call.app().state<erp_sidecar::ErpSidecar>();
  if (!sidecar) {
    call.reply.reject_text(shell::missing_state_text(
        shell::StateTypeName<erp_sidecar::ErpSidecar>::get(), "state", call.command));
    return;
  }
  respond_erp_boot_status(std::move(call.reply), erp_sidecar::erp_boot_status(*sidecar));
}

void setup_package_version(shell::Invocation call) {
  respond_text(std::move(call.reply), std::string(setup_installer::PACKAGE_VERSION));
}

constexpr OwnCommand commands[] = {
    {"get_erp_boot_status", get_erp_boot_status},
    {"setup_package_version", setup_package_version},
};

}  // namespace

std::span<const OwnCommand> host_commands() { return commands; }

}  // namespace calvex::lib
