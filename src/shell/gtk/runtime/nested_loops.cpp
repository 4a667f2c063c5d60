#include "shell/gtk/runtime/nested_loops.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

// Dispatches of the main loop run at depth 1; a loop run from inside one, deeper.
bool inside_nested_loop() { return g_main_depth() > 1; }

void dismiss_open_dialogs() {
  GList* toplevels = gtk_window_list_toplevels();
  std::vector<GObjectPtr<GtkWindow>> dialogs;
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_DIALOG(item->data)) dialogs.push_back(GObjectPtr<GtkWindow>::retain(GTK_WINDOW(item->data)));
  }
  g_list_free(toplevels);
  // Answering one may destroy others (its children); the references keep each valid.
  for (const auto& dialog : dialogs) {
    if (gtk_widget_get_visible(GTK_WIDGET(dialog.get()))) {
      gtk_dialog_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_DELETE_EVENT);
    }
  }
}

gboolean end_if_still_nested(gpointer exit_code) {
  if (!inside_nested_loop()) return G_SOURCE_REMOVE;  // back in the main loop, which ends
  std::fflush(nullptr);
  std::_Exit(GPOINTER_TO_INT(exit_code));
}

}  // namespace

void leave_nested_loops(int exit_code) {
  if (!inside_nested_loop()) return;
  dismiss_open_dialogs();
  // Runs only in a loop that still turns: one that returns takes its dispatch with it.
  g_idle_add_full(G_PRIORITY_DEFAULT, end_if_still_nested, GINT_TO_POINTER(exit_code), nullptr);
}

}  // namespace calvex::shell::gtk
