#include "shell/gtk/resize_border.hpp"

#include <array>
#include <cmath>

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

// One band per side, laid over the content. Each is an input-only event box:
// it draws nothing, and its input window sits above the content's, so the
// pointer events over it are its own. Where two bands cross, the position
// decides the corner.
struct Side {
  GtkAlign halign, valign;
  int width, height;
};
constexpr std::array<Side, 4> sides{{
    {GTK_ALIGN_FILL, GTK_ALIGN_START, -1, resize_band},
    {GTK_ALIGN_FILL, GTK_ALIGN_END, -1, resize_band},
    {GTK_ALIGN_START, GTK_ALIGN_FILL, resize_band, -1},
    {GTK_ALIGN_END, GTK_ALIGN_FILL, resize_band, -1},
}};

GdkCursorType cursor_of(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return GDK_TOP_LEFT_CORNER;
    case GDK_WINDOW_EDGE_NORTH: return GDK_TOP_SIDE;
    case GDK_WINDOW_EDGE_NORTH_EAST: return GDK_TOP_RIGHT_CORNER;
    case GDK_WINDOW_EDGE_WEST: return GDK_LEFT_SIDE;
    case GDK_WINDOW_EDGE_EAST: return GDK_RIGHT_SIDE;
    case GDK_WINDOW_EDGE_SOUTH_WEST: return GDK_BOTTOM_LEFT_CORNER;
    case GDK_WINDOW_EDGE_SOUTH: return GDK_BOTTOM_SIDE;
    case GDK_WINDOW_EDGE_SOUTH_EAST: return GDK_BOTTOM_RIGHT_CORNER;
  }
  return GDK_LEFT_PTR;
}

// The edge under a point of `band`'s own coordinates, judged on the whole
// window (the overlay fills it).
std::optional<GdkWindowEdge> edge_under(GtkWidget* band, double x, double y) {
  GtkWidget* overlay = gtk_widget_get_parent(band);
  int in_x = 0, in_y = 0;
  if (!overlay || !gtk_widget_translate_coordinates(band, overlay, static_cast<int>(std::floor(x)),
                                                    static_cast<int>(std::floor(y)), &in_x, &in_y)) {
    return std::nullopt;
  }
  return resize_edge_at(in_x, in_y, gtk_widget_get_allocated_width(overlay),
                        gtk_widget_get_allocated_height(overlay));
}

// Entering or moving over a band shows the cursor of the edge below the pointer.
gboolean on_band_pointer(GtkWidget* band, GdkEvent* event, gpointer) {
  gdouble x = 0, y = 0;
  GdkWindow* input = event->any.window;
  if (!input || !gdk_event_get_coords(event, &x, &y)) return TRUE;
  const auto edge = edge_under(band, x, y);
  if (!edge) {
    gdk_window_set_cursor(input, nullptr);
    return TRUE;
  }
  const GdkCursorType type = cursor_of(*edge);
  GdkCursor* shown = gdk_window_get_cursor(input);
  if (shown && gdk_cursor_get_cursor_type(shown) == type) return TRUE;
  auto cursor = GObjectPtr<GdkCursor>::adopt(gdk_cursor_new_for_display(gdk_window_get_display(input), type));
  gdk_window_set_cursor(input, cursor.get());
  return TRUE;
}

// A primary press starts the window manager's resize; every press and release
// on the band ends here, so the page never sees half of a click.
gboolean on_band_press(GtkWidget* band, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return TRUE;
  if (const auto edge = edge_under(band, event->x, event->y)) {
    gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(band)), *edge,
                                 static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                 static_cast<gint>(event->y_root), event->time);
  }
  return TRUE;
}

gboolean on_band_release(GtkWidget*, GdkEventButton*, gpointer) { return TRUE; }

// A maximised or fullscreen window has no edge to drag: the bands go, and the
// page gets its border pixels back.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer overlay) {
  const bool framed = !(event->new_window_state &
                        (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN));
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(overlay));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* child = children; child; child = child->next) {
    auto* widget = static_cast<GtkWidget*>(child->data);
    if (widget != content) gtk_widget_set_visible(widget, framed);
  }
  g_list_free(children);
  return FALSE;
}

GtkWidget* band_for(const Side& side) {
  GtkWidget* band = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(band), FALSE);
  gtk_event_box_set_above_child(GTK_EVENT_BOX(band), TRUE);
  gtk_widget_set_halign(band, side.halign);
  gtk_widget_set_valign(band, side.valign);
  gtk_widget_set_size_request(band, side.width, side.height);
  gtk_widget_add_events(band, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                  GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(band, "enter-notify-event", G_CALLBACK(on_band_pointer), nullptr);
  g_signal_connect(band, "motion-notify-event", G_CALLBACK(on_band_pointer), nullptr);
  g_signal_connect(band, "button-press-event", G_CALLBACK(on_band_press), nullptr);
  g_signal_connect(band, "button-release-event", G_CALLBACK(on_band_release), nullptr);
  // Shown and hidden only by the window's state, never by a show_all.
  gtk_widget_show(band);
  gtk_widget_set_no_show_all(band, TRUE);
  return band;
}

}  // namespace

std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool left = x < resize_band, right = x >= width - resize_band;
  const bool top = y < resize_band, bottom = y >= height - resize_band;
  if (!left && !right && !top && !bottom) return std::nullopt;
  // Near a corner along either of its edges, the corner wins.
  const bool near_left = x < resize_corner, near_right = x >= width - resize_corner;
  const bool near_top = y < resize_corner, near_bottom = y >= height - resize_corner;
  const bool north = top || ((left || right) && near_top);
  const bool south = !north && (bottom || ((left || right) && near_bottom));
  const bool west = left || ((top || bottom) && near_left);
  const bool east = !west && (right || ((top || bottom) && near_right));
  if (north) return west ? GDK_WINDOW_EDGE_NORTH_WEST : east ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH;
  if (south) return west ? GDK_WINDOW_EDGE_SOUTH_WEST : east ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH;
  return west ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
}

void add_content_with_resize_border(GtkWindow* window, GtkWidget* content) {
  if (!gtk_window_get_resizable(window) || gtk_window_get_decorated(window)) {
    gtk_container_add(GTK_CONTAINER(window), content);
    return;
  }
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  for (const Side& side : sides) gtk_overlay_add_overlay(GTK_OVERLAY(overlay), band_for(side));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  g_signal_connect_object(window, "window-state-event", G_CALLBACK(on_window_state), overlay,
                          GConnectFlags{});
}

}  // namespace calvex::shell::gtk
