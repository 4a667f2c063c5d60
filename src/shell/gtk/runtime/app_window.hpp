/*
 * AppWindow can only be built through create(), because the constructor is private; it reports a
 * failure as text and otherwise hands back a shared pointer, which GtkRuntime::create_window keeps
 * in its window list. The static on_* functions have the C signatures that GTK and WebKit signal
 * callbacks take, with the user-data argument named self, so connect_signals can hook them up.
 * Each window keeps a reference to its runtime and reports back to it.
 */
#pragma once
// One window of the application: a GtkWindow made from its WindowSettings,
// holding one WebKitWebView that shows an embedded page.

#include <expected>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "shell/core/runtime.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

class GtkRuntime;

class AppWindow final : public Window, public std::enable_shared_from_this<AppWindow> {
 public:
  // Rejects nothing by label itself; GtkRuntime::create_window checks for a duplicate label before
  // it calls this.
  static std::expected<std::shared_ptr<AppWindow>, std::string> create(
      GtkRuntime& runtime, const WindowSettings& settings);
  ~AppWindow() override;

  const std::string& label() const override { return label_; }
  void minimize() override;
  void toggle_maximize() override;
  void close() override;
  void ask_to_leave(std::move_only_function<void(bool may_leave)> answer) override;
  std::expected<void, std::string> start_dragging() override;
  bool is_maximized() const override;
  std::string title() const override;
  std::optional<WindowFacts> facts() const override;  // plugin_window_gtk.cpp

  void evaluate(const std::string& script);
  void destroy();
  WebKitWebView* web_view() const { return web_view_.get(); }

 private:
  AppWindow(GtkRuntime& runtime, const WindowSettings& settings);
  void connect_signals();
  bool closes_without_asking() const;

  // Static members, so they can be passed as plain C callbacks; `self` is the user-data pointer
  // given when each one is connected.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static void on_web_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);

  // A reference, not an owner: the runtime has to outlive every window it holds.
  GtkRuntime& runtime_;
  std::string label_;
  bool resizable_;
  bool maximizable_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<WebKitWebView> web_view_;
  bool destroyed_ = false;
  bool pages_agreed_to_close_ = false;
  bool close_question_open_ = false;  // a close request's leave question, until the user's next event
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;

  // The press a drag starts from.
  struct Press {
    guint button = 0;
    gdouble x_root = 0, y_root = 0;
    guint32 time = 0;
  };
  Press last_press_;
};

}  // namespace calvex::shell::gtk
