/*
 * Implements the dialog backend with GTK: open() builds a native file chooser and message() a
 * message dialog, each modal to the toplevel of the calling AppWindow. Each call puts a request on
 * the heap that carries the caller's callback and passes it as the data of the response signal. An
 * open request is freed from an idle callback after its response. A message request is freed by
 * the signal's destroy notify, which answers false if no response has come.
 */
#include "shell/gtk/plugins/dialog.hpp"

#include <filesystem>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "shell/gtk/runtime/app_window.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace fs = std::filesystem;

namespace {

// Only an AppWindow with a web view has a parent to offer; any other Window, or a view not yet
// inside a GtkWindow, gives nullptr, and the dialog then opens without a transient parent.
GtkWindow* parent_of(Window* window) {
  auto* app_window = dynamic_cast<AppWindow*>(window);
  if (!app_window || !app_window->web_view()) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(app_window->web_view()));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The nearest folder at or above `path` that exists.
std::optional<fs::path> existing_folder(fs::path path) {
  // Climbs one parent per step, for at most 256 steps, and stops at a path with no relative part
  // (the root). Example: /home/u/missing/file.txt, where only /home/u exists, gives /home/u after
  // two climbs.
  for (int depth = 0; depth < 256 && !path.empty(); ++depth) {
    if (platform::is_folder(path)) return path;
    if (!path.has_relative_path()) break;
    path = path.parent_path();
  }
  return std::nullopt;
}

// A relative or absent default_path is ignored. A file chooser preselects an existing file; a
// folder chooser, or a path that is not a file, opens in the nearest existing folder at or above
// it.
void apply_default_path(GtkFileChooser* chooser, const OpenDialogOptions& options) {
  if (!options.default_path) return;
  const fs::path path = platform::path_from_utf8(*options.default_path);
  if (!path.is_absolute()) return;
  if (!options.directory && platform::is_file(path)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  } else if (auto folder = existing_folder(path)) {
    gtk_file_chooser_set_current_folder(chooser, folder->c_str());
  }
}

// Lives from open() until the idle turn after the response: it keeps the chooser alive while it is
// shown and carries the caller's callback.
struct OpenRequest {
  GObjectPtr<GtkFileChooserNative> chooser;
  std::move_only_function<void(std::vector<std::string>)> done;
};

gboolean release_open_request(gpointer data) {
  delete static_cast<OpenRequest*>(data);
  return G_SOURCE_REMOVE;
}

// Each chosen filename is converted to UTF-8; one that cannot be converted falls back to
// platform::path_display instead of being dropped, so there is one entry per chosen file.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next) {
    GCharPtr utf8(g_filename_to_utf8(static_cast<const char*>(item->data), -1, nullptr, nullptr, nullptr));
    paths.push_back(utf8 ? utf8.get() : platform::path_display(static_cast<const char*>(item->data)));
  }
  g_slist_free_full(files, g_free);
  return paths;
}

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<OpenRequest*>(data);
  // Any response other than accept, such as cancel or closing the chooser, gives the caller an
  // empty list.
  auto paths = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog))
                                               : std::vector<std::string>{};
  // Moving done out lets the callback run after the request has been queued for deletion on the
  // next idle turn.
  auto done = std::move(request->done);
  // The chooser is not released inside its own signal.
  g_idle_add(release_open_request, request);
  if (done) done(std::move(paths));
}

struct MessageRequest {
  std::move_only_function<void(bool)> done;
};

// OK and Yes count as consent; any other response (Cancel, No, closing the dialog) counts as
// refusal. Clearing done keeps release_message_request from answering a second time.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<MessageRequest*>(data);
  if (auto done = std::move(request->done)) {
    request->done = nullptr;
    done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs when the dialog goes away; one closed with its parent window counts as declined.
void release_message_request(gpointer data, GClosure*) {
  auto* request = static_cast<MessageRequest*>(data);
  if (request->done) request->done(false);
  delete request;
}

class GtkDialogBackend final : public DialogBackend {
 public:
  void open(Window* parent, const OpenDialogOptions& options,
            std::move_only_function<void(std::vector<std::string>)> done) override {
    // SELECT_FOLDER for options.directory, otherwise OPEN; the fallback title follows the same
    // choice.
    const GtkFileChooserAction action =
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = options.title ? options.title->c_str()
                                      : (options.directory ? "Select Folder" : "Open File");
    auto* request = new OpenRequest{
        GObjectPtr<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(title, parent_of(parent), action, nullptr, nullptr)),
        std::move(done)};
    auto* chooser = GTK_FILE_CHOOSER(request->chooser.get());
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    // The chooser offers only entries with a local filename, which is what chosen_paths reads.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    apply_default_path(chooser, options);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(request->chooser.get()), TRUE);
    // on_open_response schedules the request's deletion, so open() keeps no reference once the
    // chooser is shown.
    g_signal_connect(request->chooser.get(), "response", G_CALLBACK(on_open_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(request->chooser.get()));
  }

  void message(Window* parent, const MessageDialogOptions& options,
               std::move_only_function<void(bool)> done) override {
    // owner may be nullptr; the dialog then has no parent and, without options.title, an empty
    // title.
    GtkWindow* owner = parent_of(parent);
    GtkMessageType type = GTK_MESSAGE_INFO;
    if (options.kind == MessageDialogOptions::Kind::warning) type = GTK_MESSAGE_WARNING;
    if (options.kind == MessageDialogOptions::Kind::error) type = GTK_MESSAGE_ERROR;
    GtkButtonsType buttons = GTK_BUTTONS_OK;
    if (options.buttons == MessageDialogOptions::Buttons::ok_cancel) buttons = GTK_BUTTONS_OK_CANCEL;
    if (options.buttons == MessageDialogOptions::Buttons::yes_no) buttons = GTK_BUTTONS_YES_NO;

    GtkWidget* dialog = gtk_message_dialog_new(
        owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
        "%s", options.message.c_str());
    const char* title = options.title ? options.title->c_str()
                                      : (owner ? gtk_window_get_title(owner) : nullptr);
    gtk_window_set_title(GTK_WINDOW(dialog), title ? title : "");
    // Enter confirms, as in a browser's confirm.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                    buttons == GTK_BUTTONS_YES_NO ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
    // The handler's destroy notify frees the request once the dialog is destroyed, whether in
    // on_message_response or together with its parent.
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_message_response),
                          new MessageRequest{std::move(done)}, release_message_request,
                          GConnectFlags{});
    gtk_widget_show_all(dialog);
  }
};

}  // namespace

// The backend holds no state of its own; each dialog's state lives in its request.
std::shared_ptr<DialogBackend> make_dialog_backend() { return std::make_shared<GtkDialogBackend>(); }

}  // namespace calvex::shell::gtk
