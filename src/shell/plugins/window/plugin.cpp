/*
 * Serves the window plugin's commands. Each one names a window by an optional {label} or falls
 * back to the caller's window, runs an action on it and replies with compact JSON. The helpers
 * stack: on_window finds the target and turns the action's value or error into the reply, on_facts
 * adds the window's facts snapshot for queries that need it, and fact wraps a query that cannot
 * fail. get_all_windows stands apart and reads the configuration instead of one window.
 */
#include "shell/plugins/window/plugin.hpp"

#include <functional>

#include "shell/core/handle.hpp"
#include "shell/core/runtime.hpp"
#include "shell/context/context.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/args.hpp"

namespace calvex::shell {

using nlohmann::ordered_json;

namespace {

ordered_json position_json(const PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }
ordered_json size_json(const PhysicalSize& s) { return {{"width", s.width}, {"height", s.height}}; }

ordered_json optional_monitor(const std::optional<MonitorFacts>& monitor) {
  return monitor ? monitor_json(*monitor) : ordered_json(nullptr);
}

// The window named by {label}, or the caller's window without one.
std::expected<std::shared_ptr<Window>, std::string> target(const Invocation& call) {
  // A missing or null label means the caller's own window. A label of any other type fails in
  // string_arg, so {label: 5} is rejected with that error rather than ignored.
  std::string label = call.caller.window_label;
  if (auto given = json_arg(call, "label"); given && !(*given)->is_null()) {
    auto text = string_arg(call, "label");
    if (!text) return std::unexpected(std::move(text.error()));
    label = std::move(*text);
  }
  auto window = call.app().window(label);
  // An unknown label rejects with window_not_found_text instead of acting on the caller's window.
  if (!window) return std::unexpected(std::string(window_not_found_text));
  return window;
}

using Answer = std::expected<ordered_json, std::string>;
using WindowAction = std::function<Answer(Window&, const Invocation&)>;

PluginCommand on_window(WindowAction action) {
  return [action = std::move(action)](Invocation call) {
    auto window = target(call);
    if (!window) return void(call.reply.reject_text(window.error()));
    auto answer = action(**window, call);
    if (!answer) return void(call.reply.reject_text(answer.error()));
    // The output is compact with no indent. Invalid UTF-8 in strings, such as a title, is replaced
    // instead of making dump throw.
    call.reply.resolve(answer->dump(-1, ' ', false, ordered_json::error_handler_t::replace));
  };
}

using FactsQuery = std::function<Answer(const WindowFacts&, const Invocation&)>;

PluginCommand on_facts(FactsQuery query) {
  return on_window([query = std::move(query)](Window& window, const Invocation& call) -> Answer {
    const auto facts = window.facts();
    // A backend with no facts rejects every facts-based command alike, with the command's name in
    // the message.
    if (!facts) return std::unexpected("the window backend cannot answer " + call.command);
    return query(*facts, call);
  });
}

PluginCommand fact(std::function<ordered_json(const WindowFacts&)> read) {
  return on_facts([read = std::move(read)](const WindowFacts& facts, const Invocation&) -> Answer {
    return read(facts);
  });
}

// Integers and floating numbers both pass and come back as double. Booleans and numeric strings
// such as "3" fail with a type-mismatch message.
std::expected<double, std::string> number_arg(const Invocation& call, std::string_view key) {
  auto value = json_arg(call, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_number()) {
    return std::unexpected(
        invalid_args_text(key, call.command, type_mismatch_reason(**value, "a number")));
  }
  return (*value)->get<double>();
}

Answer monitor_from_point(const WindowFacts& facts, const Invocation& call) {
  // x is read before y, so when both are bad only x's error is reported. A point on no monitor
  // answers null, not an error.
  auto x = number_arg(call, "x");
  if (!x) return std::unexpected(std::move(x.error()));
  auto y = number_arg(call, "y");
  if (!y) return std::unexpected(std::move(y.error()));
  const MonitorFacts* monitor = monitor_at(facts.monitors, *x, *y);
  return monitor ? monitor_json(*monitor) : ordered_json(nullptr);
}

void get_all_windows(Invocation call) {
  ordered_json labels = ordered_json::array();
  // Labels follow configuration order, and only those that currently have a window are listed, so
  // a configured window that is closed drops out.
  for (const auto& settings : call.app().context().configuration.app.windows) {
    if (call.app().window(settings.label)) labels.push_back(settings.label);
  }
  call.reply.resolve(labels.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

class WindowPlugin final : public Plugin {
 public:
  WindowPlugin() {
    // Adapts an action with no result into a command that replies null.
    auto done = [](auto operation) {
      return on_window([operation](Window& window, const Invocation&) -> Answer {
        operation(window);
        return nullptr;
      });
    };
    commands_.add("minimize", done([](Window& w) { w.minimize(); }))
        .add("toggle_maximize", done([](Window& w) { w.toggle_maximize(); }))
        .add("internal_toggle_maximize", done([](Window& w) { w.toggle_maximize(); }))
        .add("close", done([](Window& w) { w.close(); }))
        .add("start_dragging", on_window([](Window& w, const Invocation&) -> Answer {
               auto started = w.start_dragging();
               if (!started) return std::unexpected(std::move(started.error()));
               return nullptr;
             }))
        .add("is_maximized",
             on_window([](Window& w, const Invocation&) -> Answer { return w.is_maximized(); }))
        .add("title", on_window([](Window& w, const Invocation&) -> Answer { return w.title(); }))
        .add("is_minimized", fact([](const WindowFacts& f) { return f.minimized; }))
        .add("is_focused", fact([](const WindowFacts& f) { return f.focused; }))
        .add("is_visible", fact([](const WindowFacts& f) { return f.visible; }))
        .add("is_fullscreen", fact([](const WindowFacts& f) { return f.fullscreen; }))
        .add("is_enabled", fact([](const WindowFacts& f) { return f.enabled; }))
        .add("is_decorated", fact([](const WindowFacts& f) { return f.decorated; }))
        .add("is_resizable", fact([](const WindowFacts& f) { return f.resizable; }))
        .add("is_maximizable", fact([](const WindowFacts& f) { return f.maximizable; }))
        .add("is_minimizable", fact([](const WindowFacts& f) { return f.minimizable; }))
        .add("is_closable", fact([](const WindowFacts& f) { return f.closable; }))
        .add("is_always_on_top", fact([](const WindowFacts& f) { return f.always_on_top; }))
        .add("inner_position", fact([](const WindowFacts& f) { return position_json(f.inner_position); }))
        .add("outer_position", fact([](const WindowFacts& f) { return position_json(f.outer_position); }))
        .add("inner_size", fact([](const WindowFacts& f) { return size_json(f.inner_size); }))
        .add("outer_size", fact([](const WindowFacts& f) { return size_json(f.outer_size); }))
        .add("scale_factor", fact([](const WindowFacts& f) { return ordered_json(f.scale_factor); }))
        .add("theme", fact([](const WindowFacts& f) {
               // A theme the backend does not report becomes null.
               return f.theme ? ordered_json(*f.theme) : ordered_json(nullptr);
             }))
        .add("current_monitor", fact([](const WindowFacts& f) { return optional_monitor(f.current_monitor); }))
        .add("primary_monitor", fact([](const WindowFacts& f) { return optional_monitor(f.primary_monitor); }))
        .add("available_monitors", fact([](const WindowFacts& f) {
               ordered_json list = ordered_json::array();
               for (const auto& m : f.monitors) list.push_back(monitor_json(m));
               return list;
             }))
        .add("monitor_from_point", on_facts(monitor_from_point))
        .add("cursor_position", on_facts([](const WindowFacts& f, const Invocation& call) -> Answer {
               // Facts without a cursor position reject with the same message as missing facts.
               if (!f.cursor) return std::unexpected("the window backend cannot answer " + call.command);
               return position_json(*f.cursor);
             }))
        .add("get_all_windows", get_all_windows);
  }

  std::string_view name() const override { return "window"; }
  const CommandTable& commands() const override { return commands_; }

 private:
  CommandTable commands_;
};

}  // namespace

// Keys use camelCase (workArea, scaleFactor), and a monitor without a name gives "name": null.
ordered_json monitor_json(const MonitorFacts& monitor) {
  return {{"name", monitor.name ? ordered_json(*monitor.name) : ordered_json(nullptr)},
          {"size", size_json(monitor.size)},
          {"position", position_json(monitor.position)},
          {"workArea",
           {{"position", position_json(monitor.work_area_position)},
            {"size", size_json(monitor.work_area_size)}}},
          {"scaleFactor", monitor.scale_factor}};
}

// Returns the first monitor whose rectangle holds the point. Left and top edges count as inside
// and right and bottom edges as outside: with a 1920-wide monitor at x 0 and another at x 1920,
// the point x 1920 belongs to the second. Returns null when no monitor holds the point.
const MonitorFacts* monitor_at(const std::vector<MonitorFacts>& monitors, double x, double y) {
  for (const auto& m : monitors) {
    if (x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width &&
        y < m.position.y + m.size.height) {
      return &m;
    }
  }
  return nullptr;
}

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace calvex::shell
