#include "setup_installer/carried_payload.hpp"

namespace calvex::setup_installer {

// The application build carries nothing: it searches the disk for what it installs.
std::optional<CarriedPayload> carried_payload() { return std::nullopt; }

}  // namespace calvex::setup_installer
