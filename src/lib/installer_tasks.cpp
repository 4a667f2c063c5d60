#include "lib/installer_tasks.hpp"

#include "lib/installer_reply.hpp"
#include "lib/installer_routines.hpp"
#include "lib/reply.hpp"
#include "platform/paths.hpp"
#include "setup_installer/install.hpp"
#include "setup_installer/uninstall.hpp"
#include "shell/core/ordered_jobs.hpp"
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

namespace {

// The invocation holds the application. It goes before the reply, so that whoever waits
// for the reply may end the application without the pool that runs this job being the one
// to end it.
shell::ReplyChannel release_all_but_reply(shell::Invocation call) { return std::move(call.reply); }

// Install and uninstall jobs run one at a time, in the order they were called. Both write
// their scripts (and the setup build its payload folder) under names made of the process id
// alone, so a second job beside the first would overwrite the files the first is running
// and install into the wrong folder. The line belongs to the process, as those names do.
shell::OrderedJobs<>& installer_jobs() {
  // Never destroyed: a job may still be running while the process ends.
  using Jobs = shell::OrderedJobs<>;
  static auto* const jobs = new std::shared_ptr<Jobs>(std::make_shared<Jobs>("installer job"));
  return **jobs;
}

InstallerRoutines routines_of(const shell::AppHandle& app) {
  if (const auto managed = app.state<InstallerRoutines>()) return *managed;
  return {[](bool desktop_shortcut, bool start_menu, std::string install_dir) {
            return setup_installer::install_app(resource_dir, desktop_shortcut, start_menu, std::move(install_dir));
          },
          [] { return setup_installer::uninstall_app(); }};
}

}  // namespace

void setup_install(shell::Invocation call) {
  const shell::AppHandle app = call.app();
  // The invocation moves into the job; the handler returns at once and the page's call
  // stays pending until the job replies. Jobs queue in call order, so the arguments of a
  // call are read only once the jobs before it have ended.
  installer_jobs().run(app, [call = std::move(call), routines = routines_of(app)]() mutable {
    auto args = read_install_args(call);
    shell::ReplyChannel reply = release_all_but_reply(std::move(call));
    if (!args) {
      reply.reject_text(args.error());
      return;
    }
    auto outcome = run_installer_job(
        [&] { return routines.install(args->desktop_shortcut, args->start_menu, std::move(args->install_dir)); },
        "Install-Task abgebrochen: ");
    respond_install_result(std::move(reply), std::move(outcome));
  });
}

void setup_uninstall(shell::Invocation call) {
  const shell::AppHandle app = call.app();
  installer_jobs().run(app, [call = std::move(call), routines = routines_of(app)]() mutable {
    shell::ReplyChannel reply = release_all_but_reply(std::move(call));
    auto outcome = run_installer_job([&] { return routines.uninstall(); }, "Uninstall-Task abgebrochen: ");
    respond_empty(std::move(reply), std::move(outcome));
  });
}

}  // namespace calvex::lib
