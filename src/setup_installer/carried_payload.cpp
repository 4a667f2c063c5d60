/*
 * Keeps one process-wide payload slot: registering overwrites whatever it held, and reading
 * returns a copy, with nullopt while nothing has been registered.
 */
#include "setup_installer/carried_payload.hpp"

namespace calvex::setup_installer {
namespace {

// A function-local static is built on first use, so a registration made during another file's
// static initialization finds the slot ready.
std::optional<CarriedPayload>& slot() {
  static std::optional<CarriedPayload> payload;
  return payload;
}

}  // namespace

std::optional<CarriedPayload> carried_payload() { return slot(); }

void register_carried_payload(CarriedPayload payload) { slot() = payload; }

}  // namespace calvex::setup_installer
