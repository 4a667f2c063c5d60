#include "shell/gtk/downloads/downloads.hpp"

#include <string>

#include "shell/core/fatal.hpp"
#include "shell/gtk/downloads/download_name.hpp"

namespace calvex::shell::gtk {

namespace {

// Main thread only, as all signals of the context.
bool dialog_open = false;

// Set on a web view whose page had a save dialog dismissed: its further
// downloads are cancelled without a dialog until the user presses a button or
// a key in it, so a page cannot keep the user inside dialogs. Real input is
// what counts: the engine reports no gesture for a download that a click
// started after an await, and history navigations make no navigation decision.
constexpr const char* refused_key = "calvex-downloads-refused";
constexpr const char* watched_key = "calvex-downloads-watched";

gboolean on_user_input(GtkWidget* view, GdkEvent* event, gpointer) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) {
    g_object_set_data(G_OBJECT(view), refused_key, nullptr);
  }
  return FALSE;  // the page gets its input as always
}

void refuse_downloads_until_input(WebKitWebView* view) {
  if (!view) return;
  g_object_set_data(G_OBJECT(view), refused_key, GINT_TO_POINTER(1));
  if (!g_object_get_data(G_OBJECT(view), watched_key)) {
    g_object_set_data(G_OBJECT(view), watched_key, GINT_TO_POINTER(1));
    for (const char* signal : {"button-press-event", "key-press-event", "touch-event"}) {
      g_signal_connect(view, signal, G_CALLBACK(on_user_input), nullptr);
    }
  }
}

bool downloads_refused(WebKitWebView* view) {
  return view && g_object_get_data(G_OBJECT(view), refused_key) != nullptr;
}

struct SaveRequest {
  GObjectPtr<WebKitDownload> download;
  GObjectPtr<GtkFileChooserNative> chooser;
};

gboolean release_save_request(gpointer data) {
  delete static_cast<SaveRequest*>(data);
  return G_SOURCE_REMOVE;
}

std::string download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<SaveRequest*>(data);
  run_guarded([&] {
    dialog_open = false;
    GCharPtr file(response == GTK_RESPONSE_ACCEPT
                      ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                      : nullptr);
    GCharPtr uri(file ? g_filename_to_uri(file.get(), nullptr, nullptr) : nullptr);
    if (uri) {
      // The dialog has asked before replacing an existing file.
      webkit_download_set_allow_overwrite(request->download.get(), TRUE);
      webkit_download_set_destination(request->download.get(), uri.get());
    } else {
      webkit_download_cancel(request->download.get());
      refuse_downloads_until_input(webkit_download_get_web_view(request->download.get()));
    }
  });
  // The chooser is not released inside its own signal.
  g_idle_add(release_save_request, request);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  run_guarded([&] {
    if (dialog_open || downloads_refused(webkit_download_get_web_view(download))) {
      webkit_download_cancel(download);
      return;
    }
    dialog_open = true;
    auto* request = new SaveRequest{
        GObjectPtr<WebKitDownload>::retain(download),
        GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
            download_dialog_title, window_of(download), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr,
            nullptr))};
    auto* chooser = GTK_FILE_CHOOSER(request->chooser.get());
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, download_folder().c_str());
    gtk_file_chooser_set_current_name(chooser, safe_download_name(suggested ? suggested : "").c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(request->chooser.get()), TRUE);
    g_signal_connect(request->chooser.get(), "response", G_CALLBACK(on_save_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(request->chooser.get()));
  });
  // Decided here or later by the dialog; never by the engine's default.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace calvex::shell::gtk
