#pragma once
// The built-in `window` group (`plugin:window|...`): the window operations the
// pages' drawn title bars use and the read-only queries a backend can answer.
// Each command takes {label} naming the window (the calling page's window
// when absent) and runs on the main thread, where the backend lives.
//
//   minimize, toggle_maximize, internal_toggle_maximize, close, start_dragging -> null
//   is_maximized, is_minimized, is_focused, is_visible, is_fullscreen, is_enabled,
//   is_decorated, is_resizable, is_maximizable, is_minimizable, is_closable,
//   is_always_on_top -> bool
//   title -> string;  theme -> "light" | "dark" | null;  scale_factor -> number
//   inner_position, outer_position, cursor_position -> {x, y}
//   inner_size, outer_size -> {width, height}
//   current_monitor, primary_monitor -> monitor | null;  available_monitors -> [monitor]
//   monitor_from_point {x, y} -> monitor | null
//   get_all_windows -> [label]
// monitor: {name, size, position, workArea: {position, size}, scaleFactor}

#include <memory>

#include <nlohmann/json.hpp>

#include "shell/core/plugin_registry.hpp"
#include "shell/core/window_facts.hpp"

namespace calvex::shell {

std::unique_ptr<Plugin> make_window_plugin();

nlohmann::ordered_json monitor_json(const MonitorFacts& monitor);

// The monitor whose area holds the point, or null.
const MonitorFacts* monitor_at(const std::vector<MonitorFacts>& monitors, double x, double y);

inline constexpr std::string_view window_not_found_text = "window not found";

}  // namespace calvex::shell
