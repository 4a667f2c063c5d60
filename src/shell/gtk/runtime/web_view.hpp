#pragma once
// The web view of a window: the bridge at document start in the top frame,
// the navigation lock and no new windows.

#include <string>

#include "shell/context/window.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

class GtkRuntime;

// "calvex://localhost/index.html" for the page "index.html".
std::string start_url(const WindowSettings& settings);

GObjectPtr<WebKitWebView> create_web_view(GtkRuntime& runtime, const WindowSettings& settings);

// The label of the window a web view belongs to ("" for a foreign view).
std::string web_view_label(WebKitWebView* view);

}  // namespace calvex::shell::gtk
