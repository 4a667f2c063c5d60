#pragma once
// Resize borders for a frameless window. Without a native frame the window
// manager draws no border to grab, so a thin band along the window's inside
// edge takes that role: it shows the resize cursor of its edge or corner, and
// a primary-button press there hands the resize to the window manager. The
// page under the band sees none of the band's pointer events.

#include <optional>

#include <gtk/gtk.h>

namespace calvex::shell::gtk {

// Thickness of the band, and how far a corner reaches along each edge, in
// logical pixels. The corner reaches further than the band is thick so that
// it can be hit without pixel hunting.
inline constexpr int resize_band = 5;
inline constexpr int resize_corner = 16;

// The edge or corner that a press at (x, y), in the coordinates of a
// width × height window, resizes: none off the band or outside the window.
std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height);

// Puts `content` into `window`. A resizable window without decorations gets the
// band around it, hidden while the window is maximised or fullscreen; any
// other window gets `content` as is.
void add_content_with_resize_border(GtkWindow* window, GtkWidget* content);

}  // namespace calvex::shell::gtk
