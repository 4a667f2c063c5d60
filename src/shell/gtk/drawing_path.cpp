/*
 * Unless the switch is already in the environment, sets it to 1 when no renderD node in the given
 * directory opens for reading and writing.
 */
#include "shell/gtk/drawing_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace calvex::shell::gtk {

namespace {

constexpr const char* shared_memory_switch = "WEBKIT_DISABLE_DMABUF_RENDERER";

bool opens(const std::filesystem::path& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  // Any directory error ends the scan, so a missing or unreadable directory counts as having no
  // node.
  for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD") && opens(it->path())) return true;
  }
  return false;
}

void choose_drawing_path(const std::filesystem::path& dri) {
  if (std::getenv(shared_memory_switch) != nullptr) return;
  if (!has_render_node(dri)) ::setenv(shared_memory_switch, "1", 0);
}

}  // namespace calvex::shell::gtk
