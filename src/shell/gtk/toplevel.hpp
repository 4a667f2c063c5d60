#pragma once

#include <gtk/gtk.h>

namespace calvex::shell::gtk {

// The window a widget (a web view) is shown in; none while it is in no window.
inline GtkWindow* window_of(GtkWidget* widget) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Whether `dialog` stands over `window`, directly or over another dialog of it.
inline bool stands_over(GtkWindow* dialog, GtkWindow* window) {
  for (GtkWindow* parent = gtk_window_get_transient_for(dialog); parent;
       parent = gtk_window_get_transient_for(parent)) {
    if (parent == window) return true;
  }
  return false;
}

}  // namespace calvex::shell::gtk
