/*
 * Plain configuration data for one window. Every field has an in-class default, so a default
 * WindowSettings describes a visible, decorated, resizable 800 by 600 window titled "Calvex" that
 * loads index.html from the embedded assets. Each type defaults operator==, so two values compare
 * equal only when every field matches, including nested optionals and variants. These types do no
 * checking of their own: for example, a min_width above max_width is stored as given.
 */
#pragma once
// Settings of one window, one field per key of the window configuration, in
// key order. Absent optionals leave the behaviour to the backend.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace calvex::shell {

// A page of the embedded assets ("index.html") or an outside address.
struct WindowUrl {
  // Kind decides how value is read: app means a page of the embedded assets, external means an
  // outside address.
  enum class Kind { app, external };
  Kind kind = Kind::app;
  std::string value = "index.html";
  bool operator==(const WindowUrl&) const = default;
};

struct LogicalSize {
  // Whole unsigned units, unlike the double-valued size fields of WindowSettings.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct Color {
  // Alpha defaults to 255, so Color{} is opaque black, and a colour given only as red, green and
  // blue stays opaque.
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Color&) const = default;
};

// On/off, or a margin kept free at the monitor's edge.
using PreventOverflow = std::variant<bool, LogicalSize>;

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };
enum class ScrollBarStyle { standard, fluent_overlay };

// Effect names are kept as free strings; nothing here checks them.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

struct WindowSettings {
  std::string label = "main";
  // Windows with create set are made at the event loop's ready event, before the set-up hook runs;
  // the others are not made then.
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  // x and y are each optional, so a position can be left to the backend; center is a separate
  // flag.
  std::optional<double> x;
  std::optional<double> y;
  // Unlike the min and max bounds, the size always has a value, 800 by 600 unless configured.
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  // When present, this is either a plain on/off flag or a LogicalSize margin to keep free at the
  // monitor's edge.
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Calvex";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  bool no_redirection_bitmap = false;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  // This is optional<bool> rather than bool, so leaving it absent differs from an explicit false.
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::filesystem::path> data_directory;
  // std::array fixes the identifier at exactly 16 bytes, so a value of any other length cannot be
  // stored here.
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
  bool limit_navigations_to_app_bound_domains = false;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  // Compares every field in declaration order, so settings differing only in a defaulted field are
  // unequal.
  bool operator==(const WindowSettings&) const = default;
};

}  // namespace calvex::shell
