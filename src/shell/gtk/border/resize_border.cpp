#include "shell/gtk/border/resize_border.hpp"

#include <array>
#include <cmath>
#include <memory>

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

constexpr const char* openings_key = "calvex-resize-border-openings";

struct RegionDeleter {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDeleter>;

const std::vector<GdkRectangle>* openings_of(GtkWidget* overlay) {
  return static_cast<const std::vector<GdkRectangle>*>(g_object_get_data(G_OBJECT(overlay), openings_key));
}

// The event box's own input window: the band's widget window is the one the
// overlay made for it, and the input-only window is its child.
GdkWindow* input_window_of(GtkWidget* band) {
  GdkWindow* parent = gtk_widget_get_window(band);
  if (!parent) return nullptr;
  for (GList* child = gdk_window_peek_children(parent); child; child = child->next) {
    auto* window = static_cast<GdkWindow*>(child->data);
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    if (owner == band) return window;
  }
  return nullptr;
}

// The band takes input everywhere except over the page's controls, short of the
// window's outermost pixels; the overlay lets what the band leaves through to
// the content below.
void shape_band(GtkWidget* band) {
  GtkWidget* overlay = gtk_widget_get_parent(band);
  GdkWindow* input = overlay ? input_window_of(band) : nullptr;
  if (!input) return;
  const auto* controls = openings_of(overlay);
  if (!controls || controls->empty()) {
    gdk_window_input_shape_combine_region(input, nullptr, 0, 0);
    return;
  }
  int left = 0, top = 0;
  if (!gtk_widget_translate_coordinates(band, overlay, 0, 0, &left, &top)) return;
  const cairo_rectangle_int_t whole{0, 0, gtk_widget_get_allocated_width(band),
                                    gtk_widget_get_allocated_height(band)};
  RegionPtr region(cairo_region_create_rectangle(&whole));
  const GdkRectangle inner{resize_band_over_controls, resize_band_over_controls,
                           gtk_widget_get_allocated_width(overlay) - 2 * resize_band_over_controls,
                           gtk_widget_get_allocated_height(overlay) - 2 * resize_band_over_controls};
  for (const GdkRectangle& control : *controls) {
    GdkRectangle hole{};
    if (!gdk_rectangle_intersect(&control, &inner, &hole)) continue;
    const cairo_rectangle_int_t in_band{hole.x - left, hole.y - top, hole.width, hole.height};
    cairo_region_subtract_rectangle(region.get(), &in_band);
  }
  gdk_window_input_shape_combine_region(input, region.get(), 0, 0);
}

void on_band_allocated(GtkWidget* band, GdkRectangle*, gpointer) { shape_band(band); }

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
  g_signal_connect_after(band, "size-allocate", G_CALLBACK(on_band_allocated), nullptr);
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

GtkWidget* add_content_with_resize_border(GtkWindow* window, GtkWidget* content) {
  if (!gtk_window_get_resizable(window) || gtk_window_get_decorated(window)) {
    gtk_container_add(GTK_CONTAINER(window), content);
    return nullptr;
  }
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  for (const Side& side : sides) {
    GtkWidget* band = band_for(side);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), band);
    // The overlay's window around the band passes input on; the band's own
    // input window, shaped, decides what it keeps.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), band, TRUE);
  }
  gtk_container_add(GTK_CONTAINER(window), overlay);
  g_signal_connect_object(window, "window-state-event", G_CALLBACK(on_window_state), overlay,
                          GConnectFlags{});
  return overlay;
}

void open_resize_border_over(GtkWidget* border, std::vector<GdkRectangle> controls) {
  if (!border) return;
  g_object_set_data_full(G_OBJECT(border), openings_key, new std::vector<GdkRectangle>(std::move(controls)),
                         [](gpointer data) { delete static_cast<std::vector<GdkRectangle>*>(data); });
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(border));
  GList* children = gtk_container_get_children(GTK_CONTAINER(border));
  for (GList* child = children; child; child = child->next) {
    auto* widget = static_cast<GtkWidget*>(child->data);
    if (widget != content) shape_band(widget);
  }
  g_list_free(children);
}

}  // namespace calvex::shell::gtk
