#pragma once
// The reply family: one call's outcome to the page. A success value is
// written as compact JSON and resolves the call; an error text rejects it as a
// JSON string, unchanged. The channel answers at most once.

#include <expected>
#include <string>

#include "erp_sidecar/boot_status.hpp"
#include "shell/ipc/reply.hpp"

namespace calvex::lib {

// A record writer's outcome: the JSON text, or the writer's error message.
using JsonText = std::expected<std::string, std::string>;

// The shape every reply function shares.
template <typename T, typename Writer>
void respond_with(shell::ReplyChannel reply, std::expected<T, std::string> outcome, Writer write) {
  if (!outcome) {
    reply.reject_text(outcome.error());
    return;
  }
  JsonText text = write(*outcome);
  if (text) {
    reply.resolve(std::move(*text));
  } else {
    reply.reject_text(text.error());
  }
}

JsonText erp_boot_status_to_json(const erp_sidecar::ErpBootStatus& status);

void respond_erp_boot_status(shell::ReplyChannel reply,
                             std::expected<erp_sidecar::ErpBootStatus, std::string> outcome);
// A text as a JSON string.
void respond_text(shell::ReplyChannel reply, std::expected<std::string, std::string> outcome);
// Nothing, as JSON null.
void respond_empty(shell::ReplyChannel reply, std::expected<void, std::string> outcome);

}  // namespace calvex::lib
