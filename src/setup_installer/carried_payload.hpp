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

// Defined by the program being linked: the setup build's payload object answers both
// blocks, the application build's answers nullopt and so searches the disk.
std::optional<CarriedPayload> carried_payload();

}  // namespace calvex::setup_installer
