#pragma once
// The default window icon, loaded while the context is built.

#include <cstdint>
#include <optional>
#include <vector>

namespace calvex::shell {

struct WindowIcon {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Windows: icon group 32512 of the running executable at the system icon size
// (a metric that is not positive counts as 32). Elsewhere the program carries
// no icon resource, and the icon stays absent. A failure only warns, and this
// program installs no log sink, so nothing is shown.
std::optional<WindowIcon> load_default_window_icon();

}  // namespace calvex::shell
