#pragma once
// What the setup build carries inside itself: the finished Calvex Desktop executable and
// install.ps1, byte for byte.

#include <optional>
#include <string_view>

namespace calvex::setup_installer {

struct CarriedPayload {
  std::string_view exe;
  std::string_view script;
};

// What this program carries: the setup build's payload object registers both blocks when
// the program starts; the application build registers nothing and searches the disk.
std::optional<CarriedPayload> carried_payload();
void register_carried_payload(CarriedPayload payload);

}  // namespace calvex::setup_installer
