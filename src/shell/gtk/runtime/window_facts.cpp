// The GTK answers to the window plugin's queries.
#include <cctype>
#include <cmath>

#include "shell/gtk/runtime/app_window.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

// GDK reports logical pixels; multiplying by the integer scale gives device pixels, e.g. 1280
// logical at scale 2 is 2560.
int physical(int logical, int scale) { return logical * scale; }

// The monitor's own scale converts its geometry, which may differ from the window's scale. The
// work area leaves out panels and docks.
MonitorFacts monitor_facts(GdkMonitor* monitor) {
  MonitorFacts facts;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  facts.position = {physical(area.x, scale), physical(area.y, scale)};
  facts.size = {physical(area.width, scale), physical(area.height, scale)};
  gdk_monitor_get_workarea(monitor, &area);
  facts.work_area_position = {physical(area.x, scale), physical(area.y, scale)};
  facts.work_area_size = {physical(area.width, scale), physical(area.height, scale)};
  facts.scale_factor = scale;
  if (const char* model = gdk_monitor_get_model(monitor)) facts.name = model;
  return facts;
}

// The result is "dark" when the application prefers dark or the lowercased theme name ends in
// "-dark" or ":dark" ("Adwaita-dark" gives "dark"). A missing name counts as light.
std::string theme_of(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  GCharPtr theme_name;
  {
    char* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &name, nullptr);
    // GCharPtr takes the string that g_object_get returned, so the string is released with it.
    theme_name.reset(name);
  }
  std::string name = theme_name ? theme_name.get() : "";
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark") ? "dark" : "light";
}

}  // namespace

// Returns nothing for a destroyed window or one that has no GdkWindow yet. Window geometry uses
// the window's scale, monitors their own.
std::optional<WindowFacts> AppWindow::facts() const {
  if (destroyed_) return std::nullopt;
  GtkWidget* widget = window_.get();
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (!surface) return std::nullopt;  // not shown yet
  auto* window = GTK_WINDOW(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  const GdkWindowState state = gdk_window_get_state(surface);

  WindowFacts facts;
  facts.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
  // A minimized window reports not visible even while its widget is shown.
  facts.visible = gtk_widget_get_visible(widget) && !facts.minimized;
  facts.focused = gtk_window_is_active(window);
  facts.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  facts.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
  facts.enabled = gtk_widget_is_sensitive(widget);
  facts.decorated = gtk_window_get_decorated(window);
  facts.resizable = gtk_window_get_resizable(window);
  facts.maximizable = maximizable_;
  facts.minimizable = true;  // GTK windows can always be iconified
  facts.closable = gtk_window_get_deletable(window);
  facts.scale_factor = scale;

  int x = 0, y = 0;
  // The origin is the content area's corner in root coordinates. The frame extents below include
  // decorations, so the outer rectangle encloses the inner one.
  gdk_window_get_origin(surface, &x, &y);
  facts.inner_position = {physical(x, scale), physical(y, scale)};
  facts.inner_size = {physical(gdk_window_get_width(surface), scale),
                      physical(gdk_window_get_height(surface), scale)};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(surface, &frame);
  facts.outer_position = {physical(frame.x, scale), physical(frame.y, scale)};
  facts.outer_size = {physical(frame.width, scale), physical(frame.height, scale)};
  facts.theme = theme_of(widget);

  GdkDisplay* display = gtk_widget_get_display(widget);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
      facts.monitors.push_back(monitor_facts(monitor));
    }
  }
  if (GdkMonitor* current = gdk_display_get_monitor_at_window(display, surface)) {
    facts.current_monitor = monitor_facts(current);
  }
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
    facts.primary_monitor = monitor_facts(primary);
  } else if (count > 0) {
    // X servers without a declared primary output: the first one is it.
    facts.primary_monitor = facts.monitors.front();
  }
  GdkSeat* seat = gdk_display_get_default_seat(display);
  // The cursor stays unset when there is no seat or pointer. Its position is scaled by the
  // window's factor.
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
    int cx = 0, cy = 0;
    gdk_device_get_position(pointer, nullptr, &cx, &cy);
    facts.cursor = PhysicalPosition{physical(cx, scale), physical(cy, scale)};
  }
  return facts;
}

}  // namespace calvex::shell::gtk
