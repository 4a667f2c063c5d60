#pragma once
// Resize borders for a frameless window. Without a native frame the window
// manager draws no border to grab, so a thin band along the window's inside
// edge takes that role: it shows the resize cursor of its edge or corner, and
// a primary-button press there hands the resize to the window manager. The
// page under the band sees none of the band's pointer events, except where one
// of its controls (a title-bar button) reaches into the band: there the band
// keeps only the window's outermost pixels, and the control gets the rest.

#include <optional>
#include <vector>

#include <gtk/gtk.h>

namespace calvex::shell::gtk {

// Thickness of the band, and how far a corner reaches along each edge, in
// logical pixels. The corner reaches further than the band is thick so that
// it can be hit without pixel hunting.
inline constexpr int resize_band = 5;
inline constexpr int resize_corner = 16;
// How much of the band's thickness stays the band's over a page control.
inline constexpr int resize_band_over_controls = 2;

// The edge or corner that a press at (x, y), in the coordinates of a
// width × height window, resizes: none off the band or outside the window.
std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height);

// Puts `content` into `window`. A resizable window without decorations gets the
// band around it, hidden while the window is maximised or fullscreen, and the
// answer is the widget that holds content and band; any other window gets
// `content` as is, and the answer is null.
GtkWidget* add_content_with_resize_border(GtkWindow* window, GtkWidget* content);

// The rectangles (window coordinates) of the controls that the content shows
// at the window's edges, replacing the ones given before: the band lets
// presses and pointer moves through to them, except in its outermost
// `resize_band_over_controls` pixels. `border` is what
// add_content_with_resize_border answered.
void open_resize_border_over(GtkWidget* border, std::vector<GdkRectangle> controls);

}  // namespace calvex::shell::gtk
