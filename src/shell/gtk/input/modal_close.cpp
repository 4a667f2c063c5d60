#include "shell/gtk/input/modal_close.hpp"

#include "shell/gtk/input/dialog_moment.hpp"
#include "shell/gtk/input/input_protection.hpp"
#include "shell/gtk/toplevel.hpp"

namespace calvex::shell::gtk {

namespace {

void route_event(GdkEvent* event, gpointer) {
  const bool held_back = held_back_by_first_moment(event);
  note_input_event(event, held_back);
  if (held_back) return;
  if (event->type == GDK_DELETE) {
    GtkWidget* target = gtk_get_event_widget(event);
    if (target && GTK_IS_WINDOW(target)) dismiss_dialogs_over(GTK_WINDOW(target));
  }
  gtk_main_do_event(event);
}

}  // namespace

void dismiss_dialogs_over(GtkWindow* window) {
  GtkWindowGroup* group = gtk_window_get_group(window);
  // Each dialog answered gives up its grab; one that stays ends the walk.
  for (GtkWidget* grab = gtk_window_group_get_current_grab(group); grab;) {
    GtkWidget* top = gtk_widget_get_toplevel(grab);
    if (!GTK_IS_DIALOG(top) || !stands_over(GTK_WINDOW(top), window)) return;
    gtk_dialog_response(GTK_DIALOG(top), GTK_RESPONSE_DELETE_EVENT);
    GtkWidget* next = gtk_window_group_get_current_grab(group);
    if (next == grab) return;
    grab = next;
  }
}

void route_window_events_past_dialogs() { gdk_event_handler_set(route_event, nullptr, nullptr); }

}  // namespace calvex::shell::gtk
