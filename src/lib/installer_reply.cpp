/*
 * Turns installer outcomes into replies: each respond function hands its value or error text to
 * respond_with, together with a JSON writer for the record type. The writer is wrapped so that a
 * JSON library exception becomes an error text and does not propagate out of the respond call.
 */
#include "lib/installer_reply.hpp"

#include "lib/reply.hpp"

namespace calvex::lib {
namespace {

// The writers cannot fail for these records; a JSON error still becomes a rejection.
template <typename Record, std::string (*write)(const Record&)>
JsonText guarded(const Record& record) {
  // Any nlohmann::json exception becomes the unexpected side of JsonText, carrying its what()
  // text; other exceptions pass through.
  try {
    return write(record);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

// The template arguments pick the writer at compile time, so guarded needs no state and can be
// passed as a plain function.
void respond_boot_state(shell::ReplyChannel reply, std::expected<setup_installer::BootState, std::string> outcome) {
  respond_with(std::move(reply), std::move(outcome),
               guarded<setup_installer::BootState, setup_installer::boot_state_to_json>);
}

void respond_update_info(shell::ReplyChannel reply, std::expected<setup_installer::UpdateInfo, std::string> outcome) {
  respond_with(std::move(reply), std::move(outcome),
               guarded<setup_installer::UpdateInfo, setup_installer::update_info_to_json>);
}

void respond_install_state(shell::ReplyChannel reply,
                           std::expected<setup_installer::InstallState, std::string> outcome) {
  respond_with(std::move(reply), std::move(outcome),
               guarded<setup_installer::InstallState, setup_installer::install_state_to_json>);
}

void respond_cli_mode(shell::ReplyChannel reply, std::expected<setup_installer::CliMode, std::string> outcome) {
  respond_with(std::move(reply), std::move(outcome),
               guarded<setup_installer::CliMode, setup_installer::cli_mode_to_json>);
}

void respond_install_result(shell::ReplyChannel reply,
                            std::expected<setup_installer::InstallResult, std::string> outcome) {
  respond_with(std::move(reply), std::move(outcome),
               guarded<setup_installer::InstallResult, setup_installer::install_result_to_json>);
}

}  // namespace calvex::lib
