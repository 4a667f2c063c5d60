/*
 * Opens an address in the desktop's default handler through GIO and reports a failure as a message
 * that names the address and the GIO error.
 */
#include "shell/gtk/plugins/opener.hpp"

#include <gio/gio.h>

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

UrlLauncher default_url_launcher() {
  return [](const std::string& url) -> std::expected<void, std::string> {
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
      GErrorPtr error(raw);
      return std::unexpected("failed to open " + url + ": " +
                             (error ? error->message : "no handler"));
    }
    return {};
  };
}

}  // namespace calvex::shell::gtk
