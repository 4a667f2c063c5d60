/*
 * Declarations only: each function takes the call's reply channel by value, with an outcome
 * holding either one installer record or an error text.
 */
#pragma once
// Reply functions of the installer commands: each record as its compact JSON object.

#include <expected>
#include <string>

#include "shell/ipc/reply.hpp"
#include "setup_installer/records.hpp"

namespace calvex::lib {

void respond_boot_state(shell::ReplyChannel reply, std::expected<setup_installer::BootState, std::string> outcome);
void respond_update_info(shell::ReplyChannel reply, std::expected<setup_installer::UpdateInfo, std::string> outcome);
void respond_install_state(shell::ReplyChannel reply,
                           std::expected<setup_installer::InstallState, std::string> outcome);
void respond_cli_mode(shell::ReplyChannel reply, std::expected<setup_installer::CliMode, std::string> outcome);
// setup_install moves its job's outcome in here, including the text of a job that ended with a
// fatal error.
void respond_install_result(shell::ReplyChannel reply,
                            std::expected<setup_installer::InstallResult, std::string> outcome);

}  // namespace calvex::lib
