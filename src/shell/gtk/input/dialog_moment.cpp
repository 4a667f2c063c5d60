#include "shell/gtk/input/dialog_moment.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gdk/gdkx.h>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/input/first_moment.hpp"
#include "shell/gtk/input/input_protection.hpp"
#include "shell/gtk/toplevel.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* moment_key = "calvex-first-moment";

// Set on a dialog that can act, for as long as it is open.
struct Moment {
  FirstMoment rule;
  // Keys that went down in the moment: held back, their repeats too, until let go.
  std::vector<guint16> keys_down;
  bool drawn = false;
  bool cue_shown = false;
  SourceId cue_check;
};

Moment* moment_of(GtkWidget* widget) {
  return widget ? static_cast<Moment*>(g_object_get_data(G_OBJECT(widget), moment_key)) : nullptr;
}

bool on_server_clock(GtkWidget* dialog) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  return window && GDK_IS_X11_WINDOW(window);
}

// On X the input's times are the server's, so "now" is asked of the server
// (one round trip, once per appearance); elsewhere input counts when it is read.
std::uint32_t now_for(GtkWidget* dialog) {
  if (on_server_clock(dialog)) return gdk_x11_get_server_time(gtk_widget_get_window(dialog));
  return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
}

std::uint32_t time_of(const GdkEvent* event, GtkWidget* dialog) {
  const guint32 at = gdk_event_get_time(event);
  return at != GDK_CURRENT_TIME && on_server_clock(dialog) ? at : now_for(dialog);
}

// The box the dialog's answer buttons sit in (its action area or header bar).
GtkWidget* answer_area(GtkWidget* dialog) {
  if (!GTK_IS_DIALOG(dialog)) return nullptr;
  for (gint response : {GTK_RESPONSE_OK, GTK_RESPONSE_ACCEPT, GTK_RESPONSE_YES, GTK_RESPONSE_APPLY,
                        GTK_RESPONSE_CANCEL, GTK_RESPONSE_NO, GTK_RESPONSE_REJECT, GTK_RESPONSE_CLOSE}) {
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)) {
      return gtk_widget_get_parent(button);
    }
  }
  return nullptr;
}

// The box rather than each button: the dialog keeps deciding its buttons'
// own sensitivity (a print dialog without a printer), and that is left as it was.
void show_cue(GtkWidget* dialog, Moment& moment, bool shown) {
  if (moment.cue_shown == shown) return;
  moment.cue_shown = shown;
  if (GtkWidget* area = answer_area(dialog)) gtk_widget_set_sensitive(area, !shown);
}

gboolean on_cue_check(gpointer dialog);

void check_cue_in(GtkWidget* dialog, Moment& moment, guint delay_ms) {
  moment.cue_check = SourceId(g_timeout_add(delay_ms, on_cue_check, dialog));
}

// The cue goes once the moment has passed and no input waits to be read
// (queued_input_recheck_ms) that might start it anew; the input itself is judged by its own time regardless.
gboolean on_cue_check(gpointer data) {
  auto* dialog = static_cast<GtkWidget*>(data);
  Moment& moment = *moment_of(dialog);
  moment.cue_check.reset();  // this one, which ends here
  if (gdk_events_pending()) {
    check_cue_in(dialog, moment, queued_input_recheck_ms);
  } else if (const std::int32_t left = moment.rule.left_at(now_for(dialog)); left > 0) {
    check_cue_in(dialog, moment, static_cast<guint>(left));
  } else {
    show_cue(dialog, moment, false);
  }
  return G_SOURCE_REMOVE;
}

void start_moment(GtkWidget* dialog, Moment& moment, std::uint32_t at) {
  show_cue(dialog, moment, true);
  check_cue_in(dialog, moment, static_cast<guint>(moment.rule.left_at(at)));
}

// In sight once drawn, not when created or asked to show: a busy machine may
// take a while between the two, and the moment is the user's.
gboolean on_draw(GtkWidget* dialog, cairo_t*, gpointer) {
  Moment* moment = moment_of(dialog);
  if (moment && !moment->drawn) {
    moment->drawn = true;
    const std::uint32_t now = now_for(dialog);
    moment->rule.seen_at(now);
    start_moment(dialog, *moment, now);
  }
  return FALSE;
}

void back_to_front(GtkWidget* dialog, Moment& moment) {
  if (!moment.drawn) return;  // its first drawing starts it
  const std::uint32_t now = now_for(dialog);
  moment.rule.seen_at(now);
  start_moment(dialog, moment, now);
}

// The focus coming to a dialog, or to the window below it (whose keys the
// dialog's modal grab takes), brings the dialog back to the user's eyes.
void on_focus_in(GtkWidget* window) {
  if (!GTK_IS_WINDOW(window)) return;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* dialog = GTK_WIDGET(item->data);
    Moment* moment = moment_of(dialog);
    if (moment && (dialog == window || stands_over(GTK_WINDOW(dialog), GTK_WINDOW(window)))) {
      back_to_front(dialog, *moment);
    }
  }
  g_list_free(toplevels);
}

// The dialog in its moment that `event` would reach: the window it went to,
// or, for keys, the dialog whose modal grab takes them from another window.
GtkWidget* dialog_reached_by(GdkEvent* event, bool is_key) {
  GtkWidget* target = gtk_get_event_widget(event);
  if (!target) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(target);
  if (moment_of(top)) return top;
  if (!is_key || !GTK_IS_WINDOW(top)) return nullptr;
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(top)));
  if (!grab || target == grab || gtk_widget_is_ancestor(target, grab)) return nullptr;
  GtkWidget* grabbing = gtk_widget_get_toplevel(grab);
  return moment_of(grabbing) ? grabbing : nullptr;
}

// A key that went down in the moment is held back until it is let go, its
// repeats included, so that holding Enter down never answers. Keys pressed
// one by one do not start the moment anew: the typing protection keeps a
// dialog from a user who goes on typing.
bool key_held_back(Moment& moment, const GdkEvent* event, std::uint32_t at) {
  const guint16 code = event->key.hardware_keycode;
  auto down = std::find(moment.keys_down.begin(), moment.keys_down.end(), code);
  if (gdk_event_get_event_type(event) == GDK_KEY_RELEASE) {
    if (down == moment.keys_down.end()) return moment.rule.holds(at);
    moment.keys_down.erase(down);
    return true;
  }
  if (down != moment.keys_down.end()) return true;
  if (!moment.rule.holds(at)) return false;
  moment.keys_down.push_back(code);
  return true;
}

}  // namespace

void protect_dialog_that_acts(GtkWindow* dialog) {
  protect_from_typing(dialog);
  auto* widget = GTK_WIDGET(dialog);
  if (moment_of(widget)) return;
  g_object_set_data_full(G_OBJECT(dialog), moment_key, new Moment,
                         [](gpointer data) { delete static_cast<Moment*>(data); });
  // Inactive from its first frame on.
  show_cue(widget, *moment_of(widget), true);
  g_signal_connect(dialog, "draw", G_CALLBACK(on_draw), nullptr);
  g_signal_connect(dialog, "destroy",
                   G_CALLBACK(+[](GtkWidget* gone, gpointer) { g_object_set_data(G_OBJECT(gone), moment_key, nullptr); }),
                   nullptr);
}

bool held_back_by_first_moment(GdkEvent* event) {
  bool press = false;
  bool is_key = false;
  switch (gdk_event_get_event_type(event)) {
    case GDK_FOCUS_CHANGE:
      if (event->focus_change.in) {
        if (GtkWidget* target = gtk_get_event_widget(event)) on_focus_in(gtk_widget_get_toplevel(target));
      }
      return false;
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      is_key = true;
      break;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      press = true;
      break;
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      break;
    default:
      return false;
  }
  GtkWidget* dialog = dialog_reached_by(event, is_key);
  Moment* moment = moment_of(dialog);
  if (!moment) return false;
  const std::uint32_t at = time_of(event, dialog);
  if (is_key ? key_held_back(*moment, event, at) : press ? moment->rule.holds_press(at) : moment->rule.holds(at)) {
    if (press && moment->drawn) start_moment(dialog, *moment, at);
    return true;
  }
  // Its time says the moment had passed: the buttons answer now, whatever the cue still shows.
  show_cue(dialog, *moment, false);
  return false;
}

}  // namespace calvex::shell::gtk
