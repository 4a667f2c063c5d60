/*
 * Finds a window's settings by label.
 */
#include "shell/context/config.hpp"

#include <algorithm>

namespace calvex::shell {

const WindowSettings* AppConfiguration::window(std::string_view label) const {
  // This is a linear search where the first match wins. The returned pointer into app.windows is
  // valid only while that vector stays unchanged.
  auto it = std::ranges::find(app.windows, label, &WindowSettings::label);
  return it == app.windows.end() ? nullptr : &*it;
}

}  // namespace calvex::shell
