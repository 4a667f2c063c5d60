#include "shell/gtk/hang/hung_page_offer.hpp"

#include <utility>

#include "shell/gtk/dialogs/script_dialogs.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/input/dialog_moment.hpp"
#include "shell/gtk/toplevel.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* watch_key = "calvex-hung-page";
constexpr const char* own_world = "calvex-hung-page";

constexpr const char* heading = "Die Seite der Instanz reagiert nicht.";
constexpr const char* explanation = "Du kannst warten, bis sie wieder reagiert, oder die Instanz verlassen.";
// The underscores mark the keys that choose with Alt.
constexpr const char* wait_label = "_Warten";
constexpr const char* leave_label = "_Instanz verlassen";
constexpr gint leave_response = 1;

// The engine judges a process unresponsive once it has not answered a key
// for three seconds, but it misses two ways a page hangs: a press of the
// pointer waits behind the motion before it, which a hung page never answers,
// so the engine never sends it; and it pauses its judgement for every script
// dialog, which a stopped page's loop opens without end. So a press into the
// view, and a dialog answered unseen, send a probe of ours, which is given as
// long. The offer comes only when the process still does not answer a little
// later: a script busy for a second or two is no hang.
constexpr guint probe_answer_ms = 3000;
constexpr guint offer_after_ms = 2000;
// After "Warten", the offer comes back while the process still does not answer.
constexpr guint offer_again_ms = 10000;

// The probe: anything that needs the page's thread to run.
constexpr const char* probe_script = "0";

struct HungPageWatch {
  WebKitWebView* view;  // the watch lives as long as the view
  HungPageLeave leave;

  bool engine_unresponsive = false;
  // A probe sent on a press or a dialog answered unseen, and whether it has
  // gone unanswered for too long.
  GObjectPtr<GCancellable> probe;
  bool probe_overdue = false;
  SourceId probe_deadline;

  SourceId offer_timer;
  GtkWidget* offer = nullptr;

  // The forgetting script of the load that follows leaving, until that load is done.
  UserScriptPtr forget;
  bool forget_committed = false;

  HungPageWatch(WebKitWebView* v, HungPageLeave l) : view(v), leave(std::move(l)) {}
  ~HungPageWatch();
  HungPageWatch(const HungPageWatch&) = delete;
  HungPageWatch& operator=(const HungPageWatch&) = delete;
  bool hung() const { return engine_unresponsive || probe_overdue; }
  void update();
  void show_offer();
  void close_offer();
  void send_probe();
  void stop_probe();
  void leave_page();
};

HungPageWatch* watch_of(WebKitWebView* view) {
  return static_cast<HungPageWatch*>(g_object_get_data(G_OBJECT(view), watch_key));
}

void on_offer_destroyed(GtkWidget*, gpointer data) { static_cast<HungPageWatch*>(data)->offer = nullptr; }

void on_offer_response(GtkDialog*, gint response, gpointer data) {
  auto& watch = *static_cast<HungPageWatch*>(data);
  watch.close_offer();
  if (response == leave_response) {
    watch.leave_page();
    return;
  }
  // Waiting, however the offer was put away (Escape, the window's close).
  if (watch.hung()) {
    watch.offer_timer = SourceId(g_timeout_add(offer_again_ms, [](gpointer w) {
      auto& again = *static_cast<HungPageWatch*>(w);
      std::exchange(again.offer_timer, SourceId{}).reset();
      again.show_offer();
      return G_SOURCE_REMOVE;
    }, &watch));
  }
}

HungPageWatch::~HungPageWatch() {
  close_offer();
  stop_probe();
}

void HungPageWatch::update() {
  if (!hung()) {
    offer_timer.reset();
    close_offer();
    return;
  }
  if (offer || offer_timer) return;
  offer_timer = SourceId(g_timeout_add(offer_after_ms, [](gpointer w) {
    auto& watch = *static_cast<HungPageWatch*>(w);
    std::exchange(watch.offer_timer, SourceId{}).reset();
    watch.show_offer();
    return G_SOURCE_REMOVE;
  }, this));
}

void HungPageWatch::show_offer() {
  GtkWindow* owner = window_of(GTK_WIDGET(view));
  // A window on its way out needs no offer; its close ends the page anyway.
  if (offer || !hung() || !owner || !gtk_widget_get_mapped(GTK_WIDGET(owner))) return;
  GtkWidget* dialog = gtk_message_dialog_new(owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", heading);
  gtk_window_set_title(GTK_WINDOW(dialog), heading);
  // A screen reader names it so too, not by its kind of message.
  atk_object_set_name(gtk_widget_get_accessible(dialog), heading);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", explanation);
  gtk_dialog_add_button(GTK_DIALOG(dialog), wait_label, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), leave_label, leave_response);
  // Enter, typed for the page just before, waits: only a choice leaves.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_offer_response), this);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_offer_destroyed), this);
  // Leaving acts for the user: the clicks and keys they were giving the frozen
  // page must not choose it.
  protect_dialog_that_acts(GTK_WINDOW(dialog));
  offer = dialog;
  gtk_widget_show_all(dialog);
}

void HungPageWatch::close_offer() {
  if (GtkWidget* dialog = std::exchange(offer, nullptr)) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
  }
}

void on_probe_answered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  GErrorPtr error(raw);
  // A cancelled probe's watch may be gone.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // An answer, or no process left to wait for.
  auto& watch = *static_cast<HungPageWatch*>(data);
  watch.stop_probe();
  watch.update();
}

// Whether a dialog holds the window's input (the page's, a print or save
// dialog): a page may wait for the user's answer as long as it likes.
bool dialog_open_over(GtkWindow* window) {
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
  return grab && gtk_widget_get_toplevel(grab) != GTK_WIDGET(window);
}

gboolean on_probe_deadline(gpointer data) {
  auto& watch = *static_cast<HungPageWatch*>(data);
  GtkWindow* owner = window_of(GTK_WIDGET(watch.view));
  if (owner && dialog_open_over(owner)) return G_SOURCE_CONTINUE;
  std::exchange(watch.probe_deadline, SourceId{}).reset();
  watch.probe_overdue = true;
  watch.update();
  return G_SOURCE_REMOVE;
}

void HungPageWatch::send_probe() {
  // While our page loads (the engine's first start on a busy machine can take
  // long), the process has yet to answer anything.
  if (probe || webkit_web_view_is_loading(view)) return;
  probe = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  webkit_web_view_evaluate_javascript(view, probe_script, -1, own_world, nullptr, probe.get(), on_probe_answered,
                                      this);
  probe_deadline = SourceId(g_timeout_add(probe_answer_ms, on_probe_deadline, this));
}

void HungPageWatch::stop_probe() {
  if (auto cancellable = std::exchange(probe, {})) g_cancellable_cancel(cancellable.get());
  probe_deadline.reset();
  probe_overdue = false;
}

// Only the user's choice in our offer gets here.
void HungPageWatch::leave_page() {
  offer_timer.reset();
  stop_probe();
  engine_unresponsive = false;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (forget) webkit_user_content_manager_remove_script(content, forget.get());
  forget.reset(webkit_user_script_new_for_world(leave.forget.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_world, nullptr,
                                                nullptr));
  webkit_user_content_manager_add_script(content, forget.get());
  forget_committed = false;
  webkit_web_view_terminate_web_process(view);
  webkit_web_view_load_uri(view, leave.page_url.c_str());
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  auto& watch = *watch_of(view);
  watch.engine_unresponsive = !webkit_web_view_get_is_web_process_responsive(view);
  watch.update();
}

void on_answered_unseen(WebKitWebView* view) { watch_of(view)->send_probe(); }

gboolean on_press(WebKitWebView* view, GdkEvent*, gpointer) {
  watch_of(view)->send_probe();
  return FALSE;
}

// Ended, whether by leaving or by a crash: nothing is left to wait for.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  auto& watch = *watch_of(view);
  watch.stop_probe();
  watch.engine_unresponsive = false;
  watch.update();
}

// The forgetting script runs as the first document after leaving starts; once
// that document has loaded, it has run, and later documents keep what they store.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  auto& watch = *watch_of(view);
  if (!watch.forget) return;
  if (event == WEBKIT_LOAD_COMMITTED) watch.forget_committed = true;
  if (event == WEBKIT_LOAD_FINISHED && watch.forget_committed) {
    webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view), watch.forget.get());
    watch.forget.reset();
  }
}

}  // namespace

bool page_stopped_answering(WebKitWebView* view) {
  if (const HungPageWatch* watch = watch_of(view)) return watch->hung();
  return !webkit_web_view_get_is_web_process_responsive(view);
}

void offer_to_leave_hung_page(WebKitWebView* view, HungPageLeave leave) {
  g_object_set_data_full(G_OBJECT(view), watch_key, new HungPageWatch(view, std::move(leave)),
                         [](gpointer data) { delete static_cast<HungPageWatch*>(data); });
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(view, "touch-event", G_CALLBACK(on_press), nullptr);
  watch_dialogs_answered_unseen(view, on_answered_unseen);
}

}  // namespace calvex::shell::gtk
