#include "shell/gtk/input/modal_close.hpp"

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/input/dialog_moment.hpp"
#include "shell/gtk/input/input_protection.hpp"
#include "shell/gtk/toplevel.hpp"

namespace calvex::shell::gtk {

namespace {

// The window over `window` that holds the input grab, if any.
GtkWindow* grab_over(GtkWindow* window) {
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
  if (!grab) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(grab);
  if (!GTK_IS_WINDOW(top) || !stands_over(GTK_WINDOW(top), window)) return nullptr;
  return GTK_WINDOW(top);
}

void close_once_free(GtkWindow* window);

using WindowRef = GObjectPtr<GtkWindow>;

void free_window_ref(gpointer data) { delete static_cast<WindowRef*>(data); }

void on_dialog_gone(GtkWidget* dialog, gpointer data) {
  auto* window = new WindowRef(*static_cast<WindowRef*>(data));
  g_signal_handlers_disconnect_by_data(dialog, data);  // one close is enough
  // From the loop, once the dialog's owner has hidden it and with that given up its grab.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        close_once_free(static_cast<WindowRef*>(data)->get());
        return G_SOURCE_REMOVE;
      },
      window, free_window_ref);
}

// A dialog answered inside a loop of its own (the print dialog's) keeps its grab until
// that loop has returned and its owner hides it: the close waits for that and is then
// made again, so that one close request closes the window.
void close_when_gone(GtkWindow* dialog, GtkWindow* window) {
  g_signal_connect_data(dialog, "unmap", G_CALLBACK(on_dialog_gone), new WindowRef(WindowRef::retain(window)),
                        [](gpointer data, GClosure*) { free_window_ref(data); }, G_CONNECT_DEFAULT);
}

void close_once_free(GtkWindow* window) {
  if (!gtk_widget_get_realized(GTK_WIDGET(window))) return;  // gone meanwhile
  dismiss_dialogs_over(window);
  if (GtkWindow* still = grab_over(window)) {
    close_when_gone(still, window);
    return;
  }
  gtk_window_close(window);
}

void route_event(GdkEvent* event, gpointer) {
  const bool held_back = held_back_by_first_moment(event);
  note_input_event(event, held_back);
  if (held_back) return;
  if (event->type == GDK_DELETE) {
    GtkWidget* target = gtk_get_event_widget(event);
    if (target && GTK_IS_WINDOW(target)) {
      dismiss_dialogs_over(GTK_WINDOW(target));
      if (GtkWindow* still = grab_over(GTK_WINDOW(target))) {
        close_when_gone(still, GTK_WINDOW(target));
        return;
      }
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

void dismiss_dialogs_over(GtkWindow* window) {
  // Each dialog answered gives up its grab; one that stays ends the walk.
  for (GtkWindow* top = grab_over(window); top;) {
    if (GTK_IS_DIALOG(top)) {
      gtk_dialog_response(GTK_DIALOG(top), GTK_RESPONSE_DELETE_EVENT);
    } else {
      gtk_window_close(top);  // a modal window of another kind: as if the user closed it
    }
    GtkWindow* next = grab_over(window);
    if (next == top) return;
    top = next;
  }
}

void route_window_events_past_dialogs() { gdk_event_handler_set(route_event, nullptr, nullptr); }

}  // namespace calvex::shell::gtk
