/*
 * Owns the GTK main loop and the list of open windows, and routes what happens to them to the
 * RuntimeEvents given to run(). run() installs the exit-signal handlers, schedules loop_started
 * for the first idle turn and then blocks in gtk_main. quit() destroys the windows, ends the main
 * loop and any nested loops. Windows call back through window_event, window_destroyed and
 * page_loaded; once quitting has begun, window events and last_window_closed are no longer
 * forwarded.
 */
#include "shell/gtk/runtime/gtk_runtime.hpp"

#include <csignal>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "shell/core/fatal.hpp"
#include "shell/gtk/runtime/app_window.hpp"
#include "shell/gtk/runtime/nested_loops.hpp"

namespace calvex::shell::gtk {

using Task = std::move_only_function<void()>;

GtkRuntime::GtkRuntime(AppHandle app, RuntimeOptions options, GObjectPtr<WebKitWebContext> context)
    : app_(std::move(app)),
      options_(options),
      context_(std::move(context)),
      main_thread_(std::this_thread::get_id()) {}

GtkRuntime::~GtkRuntime() = default;

void GtkRuntime::post(Task task) {
  // The task is heap-owned so it can cross into C: the destroy notify frees it once the source is
  // removed, whether or not it ran.
  auto owned = std::make_unique<Task>(std::move(task));
  // GLib owns the task from here and frees it through the destroy notify.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        run_guarded([&] { (*static_cast<Task*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
}

bool GtkRuntime::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Labels are unique: a duplicate is refused before any window is built.
std::expected<void, std::string> GtkRuntime::create_window(const WindowSettings& settings) {
  if (find(settings.label)) {
    return std::unexpected("a window with the label `" + settings.label + "` already exists");
  }
  auto window = AppWindow::create(*this, settings);
  if (!window) return std::unexpected(std::move(window.error()));
  windows_.push_back(std::move(*window));
  return {};
}

// A linear scan in creation order; nullptr when no window has the label.
std::shared_ptr<AppWindow> GtkRuntime::find(std::string_view label) const {
  for (const auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

std::shared_ptr<Window> GtkRuntime::window(std::string_view label) { return find(label); }

std::vector<std::string> GtkRuntime::webview_labels() const {
  std::vector<std::string> labels;
  for (const auto& w : windows_) labels.push_back(w->label());
  return labels;
}

void GtkRuntime::evaluate_script(std::string_view webview_label, const std::string& script) {
  if (auto w = find(webview_label)) w->evaluate(script);
}

// The front entry is the oldest window still open, so the automation target changes once that
// window is destroyed.
WebKitWebView* GtkRuntime::automation_web_view() const {
  return windows_.empty() ? nullptr : windows_.front()->web_view();
}

namespace {

// G_SOURCE_CONTINUE keeps the handler installed, so a repeated signal asks for an exit again.
gboolean on_exit_signal(gpointer data) {
  static_cast<RuntimeEvents*>(data)->exit_signal();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int GtkRuntime::run(RuntimeEvents& events) {
  // Set before any source that uses it is added, so the handlers never see a null pointer.
  events_ = &events;
  // Ctrl+C, a TERM or a hang-up ends the application the regular way, so that the
  // exit event (and with it the clean-up of a started ERP server) still happens.
  sigint_ = SourceId(g_unix_signal_add(SIGINT, on_exit_signal, events_));
  sigterm_ = SourceId(g_unix_signal_add(SIGTERM, on_exit_signal, events_));
  sighup_ = SourceId(g_unix_signal_add(SIGHUP, on_exit_signal, events_));
  // Runs once, in the first idle turn after gtk_main begins dispatching.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<RuntimeEvents*>(data)->loop_started();
        return G_SOURCE_REMOVE;
      },
      events_, nullptr);
  gtk_main();
  // The signal handlers hold events_, so they end together with run.
  sigint_.reset();
  sigterm_.reset();
  sighup_.reset();
  return exit_code_;
}

void GtkRuntime::quit(int exit_code) {
  // Only the first call counts: quit(1) followed by quit(0) still leaves exit_code_ at 1.
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = exit_code;
  // Windows still open go now; their page storage is written out as their
  // web views close.
  auto windows = windows_;
  for (const auto& w : windows) w->destroy();
  gtk_main_quit();
  leave_nested_loops(exit_code);
}

void GtkRuntime::window_event(const std::string& label, WindowEventKind kind) {
  if (!quitting_ && events_) events_->window_event(label, kind);
}

void GtkRuntime::window_destroyed(const std::string& label) {
  window_event(label, WindowEventKind::destroyed);
  if (auto gone = find(label)) {
    // Removes the entry by pointer; `gone` keeps the window alive past this point.
    std::erase(windows_, gone);
    // Released after the destroy signal that reported it has finished.
    post([gone = std::move(gone)] {});
  }
  // last_window_closed fires only when the windows close on their own, not during quit(), which
  // empties the list itself.
  if (windows_.empty() && !quitting_ && events_) events_->last_window_closed();
}

void GtkRuntime::page_loaded(const std::string& webview_label) {
  if (events_) events_->page_loaded(webview_label);
}

}  // namespace calvex::shell::gtk
