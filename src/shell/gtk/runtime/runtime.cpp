/*
 * Builds the GTK runtime in a fixed order: GTK is started first (failing without a display), then
 * window events are routed past dialogs, then the web context is made. The runtime is then
 * constructed around that context and attached to it, which can only happen once both exist.
 */
#include "shell/gtk/runtime/runtime.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/runtime/gtk_runtime.hpp"
#include "shell/gtk/input/modal_close.hpp"
#include "shell/gtk/runtime/web_context.hpp"

namespace calvex::shell::gtk {

void start_toolkit() { gtk_init_check(nullptr, nullptr); }

RuntimeFactory runtime_factory(RuntimeOptions options) {
  return [options](const AppHandle& app) -> std::expected<std::shared_ptr<Runtime>, std::string> {
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected(std::string("failed to initialise GTK: cannot open the display"));
    }
    // Done before the web context or any window exists.
    route_window_events_past_dialogs();
    auto context = create_web_context(app.context().configuration, options.automation);
    if (!context) return std::unexpected(std::move(context.error()));
    auto runtime = std::make_shared<GtkRuntime>(app, options, std::move(*context));
    // Attached only after construction, because the runtime takes ownership of the context it is
    // attached to.
    attach_runtime(runtime->web_context(), *runtime);
    return runtime;
  };
}

}  // namespace calvex::shell::gtk
