#include "shell/gtk/runtime.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>

#include "shell/gtk/gtk_runtime.hpp"
#include "shell/gtk/web_context.hpp"

namespace calvex::shell::gtk {

namespace {

// Without a render device (a virtual display, a machine without a GPU) the
// web view's DMA-BUF renderer draws composited layers blank; the shared-memory
// path draws them. A setting made by the user is left alone.
void choose_renderer() {
  std::error_code error;
  bool render_device = false;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) render_device = true;
  }
  if (!render_device) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/0);
}

}  // namespace

RuntimeFactory runtime_factory(RuntimeOptions options) {
  return [options](const AppHandle& app) -> std::expected<std::shared_ptr<Runtime>, std::string> {
    choose_renderer();
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected(std::string("failed to initialise GTK: cannot open the display"));
    }
    auto context = create_web_context(app.context().configuration, options.automation);
    if (!context) return std::unexpected(std::move(context.error()));
    auto runtime = std::make_shared<GtkRuntime>(app, options, std::move(*context));
    attach_runtime(runtime->web_context(), *runtime);
    return runtime;
  };
}

}  // namespace calvex::shell::gtk
