#pragma once
// The program's own commands by name. Each command owns the invocation it is
// given and answers it through the reply channel, at once or from a task.
// Rows are listed per area in their own files; invoke_handler looks through
// all of them.

#include <span>
#include <string_view>

#include "shell/ipc/invocation.hpp"

namespace calvex::lib {

struct OwnCommand {
  std::string_view name;
  void (*run)(shell::Invocation call);
};

// get_erp_boot_status, setup_package_version, may_leave_page (commands_host.cpp).
std::span<const OwnCommand> host_commands();
// The installer's commands (commands_installer.cpp).
std::span<const OwnCommand> installer_commands();

}  // namespace calvex::lib
