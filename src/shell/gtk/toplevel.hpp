#pragma once

#include <gtk/gtk.h>

namespace calvex::shell::gtk {

// The window a widget (a web view) is shown in; none while it is in no window.
inline GtkWindow* window_of(GtkWidget* widget) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace calvex::shell::gtk
