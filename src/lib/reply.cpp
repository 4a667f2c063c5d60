/*
 * Implements the reply functions for the ERP boot status, plain text and empty results; all but
 * the empty one go through respond_with, which needs a value to write.
 */
#include "lib/reply.hpp"

#include <nlohmann/json.hpp>

namespace calvex::lib {

JsonText erp_boot_status_to_json(const erp_sidecar::ErpBootStatus& status) {
  // A JSON library exception while writing the status becomes a rejection carrying its message
  // instead of escaping the reply.
  try {
    return erp_sidecar::to_json_text(status);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

void respond_erp_boot_status(shell::ReplyChannel reply,
                             std::expected<erp_sidecar::ErpBootStatus, std::string> outcome) {
  respond_with(std::move(reply), std::move(outcome), erp_boot_status_to_json);
}

void respond_text(shell::ReplyChannel reply, std::expected<std::string, std::string> outcome) {
  respond_with(std::move(reply), std::move(outcome),
               [](const std::string& text) -> JsonText { return shell::json_string(text); });
}

void respond_empty(shell::ReplyChannel reply, std::expected<void, std::string> outcome) {
  if (!outcome) {
    reply.reject_text(outcome.error());
    return;
  }
  reply.resolve("null");
}

}  // namespace calvex::lib
