#include "shell/gtk/dialogs/script_dialogs.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/dialogs/leave_question.hpp"
#include "shell/gtk/dialogs/script_dialog_source.hpp"
#include "shell/gtk/dialogs/script_dialog_text.hpp"
#include "shell/gtk/dialogs/successive_dialogs.hpp"
#include "shell/gtk/input/dialog_moment.hpp"
#include "shell/gtk/toplevel.hpp"
#include "shell/gtk/world/world_script.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* script_world = "calvex-documents";
constexpr const char* handler_name = "calvexDocuments";
constexpr const char* documents_key = "calvex-live-documents";

// Every document of every frame reports itself at its start and when it goes
// (and again should it come back from the page cache). The address and origin
// are read here, in a world of ours: the page cannot change what `location`
// and `origin` answer, nor reach the channel. Only the engine's own page
// transitions count: the page can dispatch a `pagehide` of its own at will,
// and one taken for its going would leave its dialogs to another origin's
// name. Too long an address is sent empty and counts as one with no origin.
// `frame` marks the document of a frame of our page: a new one there is a new
// page in the frame, for the page's run of dialogs.
constexpr std::string_view report_script = R"js(
(() => {
  const post = (message) => window.webkit.messageHandlers.calvexDocuments.postMessage(message);
  const id = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join('-');
  const open = () => {
    const url = String(location.href);
    post({ open: id, url: url.length <= 16384 ? url : '', origin: String(self.origin), top: window === window.top,
          frame: window !== window.top && window.parent === window.top });
  };
  open();
  addEventListener('pageshow', (event) => { if (event.isTrusted && event.persisted) open(); });
  addEventListener('pagehide', (event) => { if (event.isTrusted) post({ close: id }); });
})();
)js";

// What one view's dialogs are told from: its documents, and the run of dialogs
// its framed page opens.
struct ViewDialogs {
  LiveDocuments documents;
  SuccessiveDialogs successive;
  void (*answered_unseen)(WebKitWebView*) = nullptr;
};

ViewDialogs& dialogs_of(WebKitUserContentManager* content) {
  return *static_cast<ViewDialogs*>(g_object_get_data(G_OBJECT(content), documents_key));
}

LiveDocuments& documents_of(WebKitUserContentManager* content) { return dialogs_of(content).documents; }

bool bool_property(JSCValue* object, const char* name) {
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  return value && jsc_value_to_boolean(value.get());
}

std::string string_property(JSCValue* object, const char* name) {
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  GCharPtr text(jsc_value_to_string(value.get()));
  return text ? text.get() : "";
}

void on_document_report(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  auto& documents = documents_of(content);
  if (jsc_value_object_has_property(message, "close")) {
    documents.closed(string_property(message, "close"));
    return;
  }
  documents.opened(string_property(message, "open"), string_property(message, "url"),
                   string_property(message, "origin"), bool_property(message, "top"));
  if (bool_property(message, "frame")) dialogs_of(content).successive.new_document();
}

// A new main document, or a new web process: none of the earlier documents lives on.
void start_afresh(WebKitWebView* view) {
  auto& dialogs = dialogs_of(webkit_web_view_get_user_content_manager(view));
  dialogs.documents.clear();
  dialogs.successive.new_document();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) start_afresh(view);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  start_afresh(view);
}

ScriptDialogKind kind_of(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return ScriptDialogKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return ScriptDialogKind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return ScriptDialogKind::leave_page;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    default:
      return ScriptDialogKind::alert;
  }
}

// The page gets the answer once the request is closed, or released by the
// handler that was given it.
void put_answer(WebKitScriptDialog* request, ScriptDialogKind kind, bool accepted, const char* text) {
  if (kind == ScriptDialogKind::confirm || kind == ScriptDialogKind::leave_page) {
    webkit_script_dialog_confirm_set_confirmed(request, accepted);
  } else if (kind == ScriptDialogKind::prompt) {
    // A cancelled prompt answers null, not the proposed text.
    webkit_script_dialog_prompt_set_text(request, accepted ? text : nullptr);
  }
}

// One open dialog: the engine's request, answered exactly once.
struct OpenDialog {
  WebKitScriptDialog* request;
  ScriptDialogKind kind;
  GtkEntry* entry = nullptr;  // prompt
  // The offer to stop the page's further dialogs, and whether it was ticked
  // when the user answered.
  GtkToggleButton* stop = nullptr;
  std::uint64_t document = 0;
  bool stop_ticked = false;
  GWeakRef view;
  bool answered = false;

  OpenDialog(WebKitScriptDialog* r, ScriptDialogKind k, WebKitWebView* v)
      : request(webkit_script_dialog_ref(r)), kind(k) {
    g_weak_ref_init(&view, v);
  }
  ~OpenDialog() {
    g_weak_ref_clear(&view);
    webkit_script_dialog_unref(request);
  }
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  void answer(bool accepted) {
    if (std::exchange(answered, true)) return;
    // A view that is gone took its page's wait with it.
    auto alive = GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&view)));
    if (!alive) return;
    if (stop_ticked) dialogs_of(webkit_web_view_get_user_content_manager(alive.get())).successive.stop(document);
    put_answer(request, kind, accepted, entry ? gtk_entry_get_text(entry) : nullptr);
    if (kind == ScriptDialogKind::leave_page) note_leave_page_answer(alive.get(), accepted);
    webkit_script_dialog_close(request);
  }
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  // Whatever the answer: the user has seen the offer and chosen.
  open->stop_ticked = open->stop && gtk_toggle_button_get_active(open->stop);
  open->answer(response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs when the dialog goes away, also with its window: unanswered, it was dismissed.
void release_open_dialog(gpointer data, GClosure*) {
  auto* open = static_cast<OpenDialog*>(data);
  open->answer(false);
  delete open;
}

// Every script dialog is ours, never the engine's: the engine titles its own
// with the main frame's address, which is ours, and a page can always make a
// dialog look as if no foreign document were left to have opened it.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer) {
  auto& dialogs = dialogs_of(webkit_web_view_get_user_content_manager(view));
  const DialogSource source = dialogs.documents.source();

  const ScriptDialogKind kind = kind_of(request);
  // Leaving the page is the user's step, never one a stopped page could
  // answer for them: that question is always shown and counts in no run.
  const SuccessiveDialogs::Turn turn = kind == ScriptDialogKind::leave_page
                                           ? SuccessiveDialogs::Turn{SuccessiveDialogs::Answer::show, 0}
                                           : dialogs.successive.next();
  if (turn.answer == SuccessiveDialogs::Answer::cancel) {
    // Answered as the handler returns: closing it here would end the
    // engine's request while it still holds it.
    put_answer(request, kind, false, nullptr);
    if (dialogs.answered_unseen) dialogs.answered_unseen(view);
    return TRUE;
  }
  const char* message = webkit_script_dialog_get_message(request);
  const ScriptDialogText text = script_dialog_text(kind, source, message ? message : "");

  GtkWindow* owner = window_of(GTK_WIDGET(view));
  GtkWidget* dialog = gtk_message_dialog_new(
      owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      kind == ScriptDialogKind::alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "%s", text.heading.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text.title.c_str());
  // A screen reader names the source too, not the kind of message.
  atk_object_set_name(gtk_widget_get_accessible(dialog), text.title.c_str());
  // The page's text as plain text, never markup.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.body.c_str());
  if (!text.cancel_label.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), text.accept_label.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  auto* open = new OpenDialog(request, kind, view);
  GtkWidget* message_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  if (turn.answer == SuccessiveDialogs::Answer::show_with_stop) {
    // Below the prompt's entry: packed at the end first.
    GtkWidget* stop = gtk_check_button_new_with_mnemonic(stop_further_dialogs_label);
    gtk_box_pack_end(GTK_BOX(message_area), stop, FALSE, FALSE, 0);
    open->stop = GTK_TOGGLE_BUTTON(stop);
    open->document = turn.document;
  }
  if (kind == ScriptDialogKind::prompt) {
    GtkWidget* entry = gtk_entry_new();
    const char* proposed = webkit_script_dialog_prompt_get_default_text(request);
    // An entry holds at most this many characters anyway.
    gtk_entry_set_text(GTK_ENTRY(entry), bounded_text(proposed ? proposed : "", G_MAXUSHORT,
                                                      G_MAXUSHORT).c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_end(GTK_BOX(message_area), entry, FALSE, FALSE, 0);
    open->entry = GTK_ENTRY(entry);
  }
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), open, release_open_dialog,
                        GConnectFlags{});
  // Leaving acts for the page; a message or a question it asks for itself does not.
  if (kind == ScriptDialogKind::leave_page) protect_dialog_that_acts(GTK_WINDOW(dialog));
  gtk_widget_show_all(dialog);
  if (open->entry) gtk_widget_grab_focus(GTK_WIDGET(open->entry));
  return TRUE;
}

}  // namespace

void name_script_dialog_sources(WebKitWebView* view, WebKitUserContentManager* content) {
  g_object_set_data_full(G_OBJECT(content), documents_key, new ViewDialogs,
                         [](gpointer data) { delete static_cast<ViewDialogs*>(data); });
  // Without the reports no document is known, and every dialog is named as a
  // frame's of unknown origin: the page's, never ours.
  if (auto added = add_world_script(content,
                                    {script_world, handler_name, report_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START},
                                    on_document_report, nullptr);
      !added) {
    g_warning("script dialogs: %s", added.error().c_str());
  }

  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

void watch_dialogs_answered_unseen(WebKitWebView* view, void (*answered)(WebKitWebView*)) {
  dialogs_of(webkit_web_view_get_user_content_manager(view)).answered_unseen = answered;
}

}  // namespace calvex::shell::gtk
