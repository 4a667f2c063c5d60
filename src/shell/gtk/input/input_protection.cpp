#include "shell/gtk/input/input_protection.hpp"

#include <optional>

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

// When a key last went down in any window of the program, on the monotonic
// clock. Main thread only, as every window-system event.
std::optional<gint64> last_key_press;

constexpr const char* protection_key = "calvex-input-protection";

// Set on a dialog while it takes no keys; gone, it is a dialog like any other.
struct Protection {
  SourceId pause_check;
};

Protection* protection_of(GtkWidget* dialog) {
  return static_cast<Protection*>(g_object_get_data(G_OBJECT(dialog), protection_key));
}

void lift_protection(GtkWidget* dialog) {
  if (!protection_of(dialog)) return;
  g_object_set_data(G_OBJECT(dialog), protection_key, nullptr);
  gtk_window_set_accept_focus(GTK_WINDOW(dialog), TRUE);
  gtk_window_present(GTK_WINDOW(dialog));
}

gboolean on_pause_check(gpointer dialog);

void check_pause_in(GtkWidget* dialog, guint delay_ms) {
  protection_of(dialog)->pause_check = SourceId(g_timeout_add(delay_ms, on_pause_check, dialog));
}

// The pause is the user's, not the machine's: a busy main loop reads the keys
// late, and only once none is left waiting does the time since the last one
// count.
gboolean on_pause_check(gpointer data) {
  auto* dialog = static_cast<GtkWidget*>(data);
  const gint64 typed_ago = last_key_press ? g_get_monotonic_time() - *last_key_press : typing_pause_us;
  if (gdk_events_pending()) {
    check_pause_in(dialog, queued_input_recheck_ms);
  } else if (typed_ago < typing_pause_us) {
    check_pause_in(dialog, static_cast<guint>((typing_pause_us - typed_ago + 999) / 1000));
  } else {
    lift_protection(dialog);
  }
  return G_SOURCE_REMOVE;
}

// Neither an answer (Enter, Escape, a mnemonic) nor a letter of its name.
gboolean on_dialog_key(GtkWidget* dialog, GdkEvent*, gpointer) { return protection_of(dialog) != nullptr; }

}  // namespace

void note_input_event(const GdkEvent* event, bool held_back) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
      last_key_press = g_get_monotonic_time();
      break;
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN: {
      if (held_back) break;
      // A press into a protected dialog is the user turning to it; it takes
      // the keyboard before the press itself is handled.
      GtkWidget* target = gtk_get_event_widget(const_cast<GdkEvent*>(event));
      GtkWidget* top = target ? gtk_widget_get_toplevel(target) : nullptr;
      if (top && GTK_IS_WINDOW(top)) lift_protection(top);
      break;
    }
    default:
      break;
  }
}

void protect_from_typing(GtkWindow* dialog) {
  if (!last_key_press || g_get_monotonic_time() - *last_key_press >= typing_pause_us) return;
  g_object_set_data_full(G_OBJECT(dialog), protection_key, new Protection,
                         [](gpointer data) { delete static_cast<Protection*>(data); });
  gtk_window_set_accept_focus(dialog, FALSE);
  gtk_window_set_focus_on_map(dialog, FALSE);
  // Keys reach a modal dialog also while another window has the focus.
  for (const char* signal : {"key-press-event", "key-release-event"}) {
    g_signal_connect(dialog, signal, G_CALLBACK(on_dialog_key), nullptr);
  }
  g_signal_connect(dialog, "destroy",
                   G_CALLBACK(+[](GtkWidget* gone, gpointer) {
                     g_object_set_data(G_OBJECT(gone), protection_key, nullptr);
                   }),
                   nullptr);
  check_pause_in(GTK_WIDGET(dialog), 0);
}

}  // namespace calvex::shell::gtk
