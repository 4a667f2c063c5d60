#include "lib/installer_tasks.hpp"

#include "lib/installer_reply.hpp"
#include "lib/reply.hpp"
#include "platform/paths.hpp"
#include "setup_installer/install.hpp"
#include "setup_installer/uninstall.hpp"
#include "shell/ipc/args.hpp"

namespace calvex::lib {
namespace {

// The application's resource folder: the folder of its executable.
std::optional<std::filesystem::path> resource_dir() {
  const auto exe = platform::current_exe();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return exe->parent_path();
}

struct InstallArgs {
  bool desktop_shortcut;
  bool start_menu;
  std::string install_dir;
};

std::expected<InstallArgs, std::string> read_install_args(const shell::Invocation& call) {
  auto desktop_shortcut = shell::bool_arg(call, "desktopShortcut");
  if (!desktop_shortcut) return std::unexpected(desktop_shortcut.error());
  auto start_menu = shell::bool_arg(call, "startMenu");
  if (!start_menu) return std::unexpected(start_menu.error());
  auto install_dir = shell::string_arg(call, "installDir");
  if (!install_dir) return std::unexpected(install_dir.error());
  return InstallArgs{*desktop_shortcut, *start_menu, std::move(*install_dir)};
}

}  // namespace

std::string failed_job_text(std::string_view message) {
  return "the job ended with a fatal error: " + std::string(message);
}

void setup_install(shell::Invocation call) {
  const shell::AppHandle app = call.app();
  // The invocation moves into the job; the handler returns at once and the page's call
  // stays pending until the job replies.
  app.spawn_blocking([call = std::move(call)]() mutable {
    auto args = read_install_args(call);
    if (!args) {
      call.reply.reject_text(args.error());
      return;
    }
    auto outcome = run_installer_job(
        [&] {
          return setup_installer::install_app(resource_dir, args->desktop_shortcut, args->start_menu,
                                              std::move(args->install_dir));
        },
        "Install-Task abgebrochen: ");
    respond_install_result(std::move(call.reply), std::move(outcome));
  });
}

void setup_uninstall(shell::Invocation call) {
  const shell::AppHandle app = call.app();
  app.spawn_blocking([call = std::move(call)]() mutable {
    auto outcome = run_installer_job([] { return setup_installer::uninstall_app(); }, "Uninstall-Task abgebrochen: ");
    respond_empty(std::move(call.reply), std::move(outcome));
  });
}

}  // namespace calvex::lib
