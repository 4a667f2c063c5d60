/*
 * Registers the four platform plugins on the builder in one chained call; the opener gets the GTK
 * URL launcher and the dialog plugin the GTK dialog backend.
 */
#include "lib/plugins.hpp"

#include "shell/gtk/plugins/dialog.hpp"
#include "shell/gtk/plugins/opener.hpp"
#include "shell/plugins/dialog/plugin.hpp"
#include "shell/plugins/fs/plugin.hpp"
#include "shell/plugins/http/plugin.hpp"
#include "shell/plugins/opener/plugin.hpp"

namespace calvex::lib {

void register_plugins(shell::Builder& builder) {
  builder.plugin(shell::make_http_plugin())
      .plugin(shell::make_opener_plugin(shell::gtk::default_url_launcher()))
      .plugin(shell::make_fs_plugin())
      .plugin(shell::make_dialog_plugin(shell::gtk::make_dialog_backend()));
}

}  // namespace calvex::lib
