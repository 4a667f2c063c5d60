/*
 * Implements AppWindow, the GTK toplevel holding one web view for the runtime. create() builds the
 * window from WindowSettings, adds the web view through the resize border and edge controls, and
 * connects signals that report focus, moves, resizes, page loads and destruction to the runtime
 * under the window's label. A close request goes through on_delete, which asks the pages whether
 * they may be left unless closes_without_asking says otherwise. Once the destroy signal has set
 * destroyed_, the public methods return early instead of touching the window.
 */
#include "shell/gtk/runtime/app_window.hpp"

#include <cmath>

#include "shell/core/fatal.hpp"
#include "shell/gtk/border/edge_controls.hpp"
#include "shell/gtk/runtime/gtk_runtime.hpp"
#include "shell/gtk/hang/hung_page_offer.hpp"
#include "shell/gtk/input/modal_close.hpp"
#include "shell/gtk/border/resize_border.hpp"
#include "shell/gtk/dialogs/leave_question.hpp"
#include "shell/gtk/runtime/web_context.hpp"
#include "shell/gtk/runtime/web_view.hpp"

namespace calvex::shell::gtk {

namespace {

// Rounds a logical size or position to the nearest int, halves away from zero: 799.5 gives 800.
int logical(double value) { return static_cast<int>(std::lround(value)); }

// Signal data is the raw AppWindow; the destructor disconnects every handler carrying it before
// the object goes.
AppWindow& self_of(gpointer data) { return *static_cast<AppWindow*>(data); }

}  // namespace

AppWindow::AppWindow(GtkRuntime& runtime, const WindowSettings& settings)
    : runtime_(runtime),
      label_(settings.label),
      resizable_(settings.resizable),
      maximizable_(settings.maximizable && settings.resizable) {}

std::expected<std::shared_ptr<AppWindow>, std::string> AppWindow::create(
    GtkRuntime& runtime, const WindowSettings& settings) {
  // A zero or negative size is rejected before any GTK object is made.
  if (settings.width <= 0 || settings.height <= 0) {
    return std::unexpected("window `" + settings.label + "` has no size");
  }
  // Held by a shared_ptr from the start so that weak_from_this works in on_delete's deferred
  // callbacks.
  std::shared_ptr<AppWindow> self(new AppWindow(runtime, settings));

  self->window_ = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* window = GTK_WINDOW(self->window_.get());
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_default_size(window, logical(settings.width), logical(settings.height));
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_keep_below(window, settings.always_on_bottom);
  gtk_window_set_accept_focus(window, settings.focusable);
  gtk_window_set_focus_on_map(window, settings.focus);

  GdkGeometry geometry{};
  int hints = 0;
  // Minimum and maximum sizes apply only when both dimensions are given; one alone is ignored, and
  // with neither no hints are set.
  if (settings.min_width && settings.min_height) {
    geometry.min_width = logical(*settings.min_width);
    geometry.min_height = logical(*settings.min_height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.max_width && settings.max_height) {
    geometry.max_width = logical(*settings.max_width);
    geometry.max_height = logical(*settings.max_height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));

  // An explicit position needs both x and y and wins over center.
  if (settings.x && settings.y) {
    gtk_window_move(window, logical(*settings.x), logical(*settings.y));
  } else if (settings.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  apply_cookie_policy(runtime.web_context(), settings);
  self->web_view_ = create_web_view(runtime, settings);
  if (!settings.resizable) {
    // A fixed window keeps exactly its configured inner size.
    gtk_widget_set_size_request(GTK_WIDGET(self->web_view_.get()), logical(settings.width),
                                logical(settings.height));
  }
  GtkWidget* border = add_content_with_resize_border(window, GTK_WIDGET(self->web_view_.get()));
  follow_edge_controls(self->web_view_.get(), border);
  // Signals are connected only now, since connect_signals needs web_view_ to exist.
  self->connect_signals();

  // Maximise and fullscreen are requested before the window is shown; settings.maximized is
  // ignored for a window that is not maximizable.
  if (settings.maximized && self->maximizable_) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  if (settings.visible) gtk_widget_show_all(self->window_.get());
  return self;
}

AppWindow::~AppWindow() {
  // Handlers carry this as data, so they are removed first; a window still alive is destroyed
  // here, while one that GTK has already destroyed is only released.
  if (window_) g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (web_view_) g_signal_handlers_disconnect_by_data(web_view_.get(), this);
  if (!destroyed_ && window_) gtk_widget_destroy(window_.get());
}

void AppWindow::connect_signals() {
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_.get(), "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_.get(), "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_.get(), "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(web_view_.get(), "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(web_view_.get(), "close", G_CALLBACK(on_web_view_close), this);
  g_signal_connect(web_view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
}

// A close request first asks the pages whether they may be left, as a browser
// asks before it closes a window; "stay" keeps the window as it is.
gboolean AppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = self_of(data);
  // Returning TRUE keeps GTK from destroying the window; the answer arrives later through the
  // callback, which holds only a weak reference in case the window is released meanwhile.
  if (!self.closes_without_asking()) {
    self.close_question_open_ = true;
    self.ask_to_leave([weak = self.weak_from_this()](bool may_leave) {
      auto window = weak.lock();
      if (!window) return;
      // pages_agreed_to_close_ makes the close() that follows skip the question, so on_delete
      // reaches close_requested and lets GTK destroy the window.
      if (may_leave) {
        window->pages_agreed_to_close_ = true;
        window->close();
        return;
      }
      // A close request over the question dismisses it first, which answers
      // "Bleiben", and arrives right after in the same event: it is still the
      // second request. Only the user's next event finds the question over.
      g_idle_add_full(
          G_PRIORITY_HIGH,
          [](gpointer data) {
            // By then the window may be gone; the heap weak_ptr is freed by the destroy notify
            // whether or not it could be locked.
            if (auto held = static_cast<std::weak_ptr<AppWindow>*>(data)->lock()) held->close_question_open_ = false;
            return G_SOURCE_REMOVE;
          },
          new std::weak_ptr<AppWindow>(weak), [](gpointer data) { delete static_cast<std::weak_ptr<AppWindow>*>(data); });
    });
    return TRUE;
  }
  // Returning FALSE lets GTK destroy the window, which leads on to on_destroy.
  self.runtime_.window_event(self.label_, WindowEventKind::close_requested);
  return FALSE;
}

// A page that hangs, or asks and asks again, never keeps the user in: a close
// request while the pages are being asked (a second one, or one over the
// question of a reload) closes, and so does one while the page's process does
// not answer at all.
bool AppWindow::closes_without_asking() const {
  return pages_agreed_to_close_ || close_question_open_ || leave_question_pending(web_view_.get()) ||
         page_stopped_answering(web_view_.get());
}

void AppWindow::on_destroy(GtkWidget*, gpointer data) {
  auto& self = self_of(data);
  self.destroyed_ = true;
  self.runtime_.window_destroyed(self.label_);  // last: may release this window
}

gboolean AppWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = self_of(data);
  self.runtime_.window_event(self.label_, WindowEventKind::focused);
  return FALSE;
}

gboolean AppWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = self_of(data);
  self.runtime_.window_event(self.label_, WindowEventKind::unfocused);
  return FALSE;
}

gboolean AppWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto& self = self_of(data);
  // Configure events also arrive with unchanged geometry; comparing with the stored values sends
  // resized and moved only on a change, and both when both changed.
  const bool resized = event->width != self.width_ || event->height != self.height_;
  const bool moved = event->x != self.x_ || event->y != self.y_;
  self.width_ = event->width;
  self.height_ = event->height;
  self.x_ = event->x;
  self.y_ = event->y;
  if (resized) self.runtime_.window_event(self.label_, WindowEventKind::resized);
  if (moved) self.runtime_.window_event(self.label_, WindowEventKind::moved);
  return FALSE;
}

gboolean AppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& self = self_of(data);
  // Double and triple press events are not recorded, so last_press_ keeps the plain press whose
  // position and time start_dragging hands on.
  if (event->type == GDK_BUTTON_PRESS) {
    self.last_press_ = {event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

// A page's window.close() goes through close(), and with it through on_delete and the leave
// question.
void AppWindow::on_web_view_close(WebKitWebView*, gpointer data) { self_of(data).close(); }

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Reported on commit, when the new page's content starts to arrive, not once loading has
  // finished.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto& self = self_of(data);
    self.runtime_.page_loaded(self.label_);
  }
}

void AppWindow::minimize() {
  if (!destroyed_) gtk_window_iconify(GTK_WINDOW(window_.get()));
}

void AppWindow::toggle_maximize() {
  if (destroyed_ || !maximizable_) return;
  auto* window = GTK_WINDOW(window_.get());
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void AppWindow::close() {
  if (destroyed_) return;
  // Otherwise a modal dialog's grab would swallow the close request.
  dismiss_dialogs_over(GTK_WINDOW(window_.get()));
  gtk_window_close(GTK_WINDOW(window_.get()));
}

void AppWindow::ask_to_leave(std::move_only_function<void(bool may_leave)> answer) {
  // A destroyed window has no pages left to ask, so the answer is yes at once.
  if (destroyed_) return answer(true);
  gtk::ask_to_leave(web_view_.get(), std::move(answer));
}

std::expected<void, std::string> AppWindow::start_dragging() {
  if (destroyed_) return std::unexpected(std::string("the window is closed"));
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_.get()));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // last_press_.button stays 0 until on_button_press has recorded a press.
  if (!surface || !pointer || last_press_.button == 0) {
    return std::unexpected(std::string("no pointer press to drag from"));
  }
  // X reports only buttons 1 to 5 in the mask: the range comes before the
  // shift, which would overflow for larger button numbers.
  if (last_press_.button > 5) return std::unexpected(std::string("the pointer button is no longer held"));
  // The call arrives after the press; a button already released would leave
  // the window manager moving the window with no button held.
  GdkModifierType mask{};
  gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &mask);
  // Example: button 3 shifts GDK_BUTTON1_MASK by 2, which gives GDK_BUTTON3_MASK.
  const auto held = GdkModifierType(GDK_BUTTON1_MASK << (last_press_.button - 1));
  if (!(mask & held)) return std::unexpected(std::string("the pointer button is no longer held"));
  // The recorded root position and time let the window manager start the move from the original
  // press.
  gtk_window_begin_move_drag(GTK_WINDOW(window_.get()), static_cast<gint>(last_press_.button),
                             static_cast<gint>(last_press_.x_root),
                             static_cast<gint>(last_press_.y_root), last_press_.time);
  return {};
}

bool AppWindow::is_maximized() const {
  return !destroyed_ && gtk_window_is_maximized(GTK_WINDOW(window_.get()));
}

std::string AppWindow::title() const {
  const char* title = destroyed_ ? nullptr : gtk_window_get_title(GTK_WINDOW(window_.get()));
  return title ? title : "";
}

// Runs the script in the page without waiting for it and without reporting its result or errors.
void AppWindow::evaluate(const std::string& script) {
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(web_view_.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Unlike close(), destroys the window at once, without asking the pages or sending
// close_requested; on_destroy still runs.
void AppWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

}  // namespace calvex::shell::gtk
