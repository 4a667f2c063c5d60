#pragma once
// Which of the page's controls reach the window's edges, so that the resize
// band can leave them their presses. A small script in a script world of its
// own watches the top document's layout and reports the controls' rectangles
// whenever they change; neither the page's scripts nor a framed page can reach
// the world or its message channel.

#include <optional>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

// Reports what the script finds in `view` to the resize border `border`
// (see open_resize_border_over) for as long as the border lives.
void follow_edge_controls(WebKitWebView* view, GtkWidget* border);

// A report as the script sends it: a JSON array of at most `max_edge_controls`
// [left, top, right, bottom] arrays of numbers in CSS pixels. Scaled by `zoom`
// and rounded outwards into window rectangles; nothing for a report that is
// too long, malformed or holds coordinates beyond any screen.
inline constexpr std::size_t max_edge_controls = 64;
std::optional<std::vector<GdkRectangle>> parse_edge_controls(std::string_view report, double zoom);

}  // namespace calvex::shell::gtk
