/*
 * Picks how the web engine draws before any web process starts. It looks in the DRI directory for
 * a render node this process can open, and if there is none it sets the engine's shared-memory
 * switch in the environment. Later, when either switch is on, it injects a document-start script
 * that marks the app's own page as drawn in software.
 */
#include "shell/gtk/runtime/drawing_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "shell/acl/app_origin.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* shared_memory_switch = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* compositing_switch = "WEBKIT_DISABLE_COMPOSITING_MODE";

// The engine reads its switches as on when set to anything but "0".
bool switched_on(const char* name) {
  const char* value = std::getenv(name);
  // When the variable is unset it counts as off, and so does the exact value "0".
  return value != nullptr && std::string_view(value) != "0";
}

bool opens(const std::filesystem::path& node) {
  // Opened read-write, the way a drawing client would open it; the descriptor only proves access
  // and is closed at once.
  const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  // The error_code overloads turn a missing or unreadable directory, or a failed step, into "no
  // render node" rather than an exception.
  for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD") && opens(it->path())) return true;
  }
  return false;
}

void choose_drawing_path(const std::filesystem::path& dri) {
  // Any value counts as the user's choice, "0" as well, and is left alone.
  if (std::getenv(shared_memory_switch) != nullptr) return;
  if (!has_render_node(dri)) ::setenv(shared_memory_switch, "1", 0);
}

bool draws_without_layers() {
  return switched_on(shared_memory_switch) || switched_on(compositing_switch);
}

void tell_app_page_how_it_is_drawn(WebKitUserContentManager* content) {
  if (!draws_without_layers()) return;
  // At document start the root element exists and no script of the page has run.
  const std::string pattern = std::string(app_origin) + "/*";
  const char* const allow[] = {pattern.c_str(), nullptr};
  UserScriptPtr script(webkit_user_script_new("document.documentElement.dataset.drawing = 'software';",
                                              WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace calvex::shell::gtk
