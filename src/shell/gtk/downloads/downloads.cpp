#include "shell/gtk/downloads/downloads.hpp"

#include <string>
#include <utility>

#include "shell/core/fatal.hpp"
#include "shell/gtk/downloads/download_gestures.hpp"
#include "shell/gtk/downloads/download_name.hpp"
#include "shell/gtk/input/dialog_moment.hpp"
#include "shell/gtk/toplevel.hpp"

namespace calvex::shell::gtk {

namespace {

// Main thread only, as all signals of the context.
bool dialog_open = false;

// Set on a download that started while its page's downloads were refused: a
// gesture that comes before its answer from the server was not for it.
constexpr const char* refused_at_start_key = "calvex-refused-at-start";

// One open save dialog: its download, answered exactly once.
struct SaveRequest {
  GObjectPtr<WebKitDownload> download;
  bool answered = false;

  // `file` empty: the user chose none, and nothing is written.
  void answer(const char* file) {
    if (std::exchange(answered, true)) return;
    dialog_open = false;
    GCharPtr uri(file ? g_filename_to_uri(file, nullptr, nullptr) : nullptr);
    if (uri) {
      // The dialog has asked before replacing an existing file.
      webkit_download_set_allow_overwrite(download.get(), TRUE);
      webkit_download_set_destination(download.get(), uri.get());
    } else {
      webkit_download_cancel(download.get());
      refuse_downloads_until_gesture(webkit_download_get_web_view(download.get()));
    }
  }
};

std::string download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

void on_save_response(GtkDialog* dialog, gint response, gpointer data) {
  run_guarded([&] {
    GCharPtr file(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                                  : nullptr);
    static_cast<SaveRequest*>(data)->answer(file.get());
  });
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs when the dialog goes away, also with its window: unanswered, it was dismissed.
void release_save_request(gpointer data, GClosure*) {
  auto* request = static_cast<SaveRequest*>(data);
  run_guarded([&] { request->answer(nullptr); });
  delete request;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  run_guarded([&] {
    if (dialog_open || g_object_get_data(G_OBJECT(download), refused_at_start_key) ||
        downloads_refused(webkit_download_get_web_view(download))) {
      webkit_download_cancel(download);
      return;
    }
    dialog_open = true;
    // A dialog of our own rather than the platform's: while the user is
    // typing, and for a moment after it appears, it must take no input,
    // which only our own window can promise.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        download_dialog_title, window_of(GTK_WIDGET(webkit_download_get_web_view(download))), GTK_FILE_CHOOSER_ACTION_SAVE,
        g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL, g_dgettext("gtk30", "_Save"),
        GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, download_folder().c_str());
    gtk_file_chooser_set_current_name(chooser, safe_download_name(suggested ? suggested : "").c_str());
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_save_response),
                          new SaveRequest{GObjectPtr<WebKitDownload>::retain(download)}, release_save_request,
                          GConnectFlags{});
    protect_dialog_that_acts(GTK_WINDOW(dialog));
    gtk_window_present(GTK_WINDOW(dialog));
  });
  // Decided here or later by the dialog; never by the engine's default.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  if (downloads_refused(webkit_download_get_web_view(download))) {
    g_object_set_data(G_OBJECT(download), refused_at_start_key, GINT_TO_POINTER(1));
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace calvex::shell::gtk
