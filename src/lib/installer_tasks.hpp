#pragma once
// setup_install and setup_uninstall: their routines run on the blocking-task pool, one job
// at a time in call order, and the call is answered when its job has
// ended, so the window stays responsive meanwhile.

#include <exception>
#include <expected>
#include <string>
#include <string_view>

#include "shell/ipc/invocation.hpp"

namespace calvex::lib {

// Reads desktopShortcut, startMenu and installDir, runs install_app, replies.
void setup_install(shell::Invocation call);
// Runs uninstall_app, replies with null or the error text.
void setup_uninstall(shell::Invocation call);

// How a job that ended with a fatal error is described after "Install-Task abgebrochen: ".
std::string failed_job_text(std::string_view message);

// Runs `routine` (which answers std::expected<T, std::string>); a fatal error inside it ends
// only this job and becomes the error "<prefix><description>", so the program and later
// calls go on.
template <typename Routine>
auto run_installer_job(Routine routine, std::string_view prefix) -> decltype(routine()) {
  try {
    return routine();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(prefix) + failed_job_text(e.what()));
  } catch (...) {
    return std::unexpected(std::string(prefix) + failed_job_text("unknown error"));
  }
}

}  // namespace calvex::lib
