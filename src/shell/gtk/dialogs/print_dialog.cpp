#include "shell/gtk/dialogs/print_dialog.hpp"

#include "shell/gtk/input/dialog_moment.hpp"
#include "shell/gtk/toplevel.hpp"

namespace calvex::shell::gtk {

namespace {

// The window whose next dialog is the page's print dialog; main thread only.
GtkWindow* print_owner = nullptr;
gulong realize_hook = 0;

void disarm() {
  if (realize_hook) g_signal_remove_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), realize_hook);
  realize_hook = 0;
  print_owner = nullptr;
}

// Realized is before mapped: in time to keep the focus from it, which must
// be decided before the window manager maps it.
gboolean on_realize(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (!GTK_IS_DIALOG(widget) || gtk_window_get_transient_for(GTK_WINDOW(widget)) != print_owner) return TRUE;
  protect_dialog_that_acts(GTK_WINDOW(widget));
  realize_hook = 0;  // removed by returning FALSE
  print_owner = nullptr;
  return FALSE;
}

// The engine shows its dialog right after this signal, before the main loop
// runs again, over the view's window: the first dialog realized over that
// window is it. Whatever the engine does instead, the watch ends with the
// next turn of the main loop (the dialog's own loop, should it run one).
gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer) {
  disarm();
  print_owner = window_of(GTK_WIDGET(view));
  if (!print_owner) return FALSE;
  realize_hook = g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, nullptr, nullptr);
  g_idle_add_full(G_PRIORITY_HIGH, [](gpointer) {
    disarm();
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
  return FALSE;  // the engine's dialog, which prints the frame that asked
}

}  // namespace

void protect_print_dialogs(WebKitWebView* view) { g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr); }

}  // namespace calvex::shell::gtk
