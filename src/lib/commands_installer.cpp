// The installer and updater commands. Seven answer on the calling (main) thread; install
// and uninstall run as jobs on the blocking-task pool (installer_tasks.cpp).
#include "lib/command_table.hpp"
#include "lib/installer_reply.hpp"
#include "lib/installer_tasks.hpp"
#include "lib/reply.hpp"
#include "setup_installer/boot_state.hpp"
#include "setup_installer/cli_mode.hpp"
#include "setup_installer/detection.hpp"
#include "setup_installer/launch.hpp"
#include "setup_installer/update_check.hpp"
#include "shell/ipc/args.hpp"

namespace calvex::lib {

namespace {

// Each of these bodies answers on the calling thread: it computes its result and passes it, as a
// value or an error text, to a respond function that writes the reply.
void setup_boot_state(shell::Invocation call) {
  respond_boot_state(std::move(call.reply), setup_installer::boot_state());
}

// Detection and the update check run in one call on the calling thread, so the reply comes only
// after both have ended.
void setup_check_update(shell::Invocation call) {
  respond_update_info(std::move(call.reply), setup_installer::detect_and_check_update());
}

void setup_cli_mode(shell::Invocation call) {
  respond_cli_mode(std::move(call.reply), setup_installer::read_cli_mode());
}

void setup_default_install_dir(shell::Invocation call) {
  respond_text(std::move(call.reply), setup_installer::default_install_dir());
}

void setup_detect_install(shell::Invocation call) {
  respond_install_state(std::move(call.reply), setup_installer::detect_install());
}

void setup_launch(shell::Invocation call) {
  // The page must send exePath as a string; a missing or mistyped argument is rejected with the
  // text that string_arg gives, and nothing is launched.
  auto exe_path = shell::string_arg(call, "exePath");
  if (!exe_path) {
    call.reply.reject_text(exe_path.error());
    return;
  }
  respond_empty(std::move(call.reply), setup_installer::launch_exe(*exe_path));
}

void setup_launch_setup(shell::Invocation call) {
  respond_empty(std::move(call.reply), setup_installer::launch_setup());
}

// These are the names the page invokes; setup_install and setup_uninstall come from
// installer_tasks, where their work runs as jobs and is not answered here.
constexpr OwnCommand installer_table[] = {
    {"setup_boot_state", setup_boot_state},
    {"setup_check_update", setup_check_update},
    {"setup_cli_mode", setup_cli_mode},
    {"setup_default_install_dir", setup_default_install_dir},
    {"setup_detect_install", setup_detect_install},
    {"setup_install", setup_install},
    {"setup_launch", setup_launch},
    {"setup_launch_setup", setup_launch_setup},
    {"setup_uninstall", setup_uninstall},
};

}  // namespace

// The table is a constant array, so the span stays valid for the life of the process.
std::span<const OwnCommand> installer_commands() { return installer_table; }

}  // namespace calvex::lib
