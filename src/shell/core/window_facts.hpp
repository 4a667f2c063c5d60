#pragma once
// What a backend window reports for the window plugin's read-only queries
// (sizes and positions in physical pixels). A backend fills what it knows.

#include <optional>
#include <string>
#include <vector>

namespace calvex::shell {

struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
};

struct MonitorFacts {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
};

struct WindowFacts {
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool fullscreen = false;
  bool enabled = true;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool always_on_top = false;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  double scale_factor = 1.0;
  std::optional<std::string> theme;  // "light" or "dark"
  std::optional<MonitorFacts> current_monitor;
  std::optional<MonitorFacts> primary_monitor;
  std::vector<MonitorFacts> monitors;
  std::optional<PhysicalPosition> cursor;  // on the screen
};

}  // namespace calvex::shell
