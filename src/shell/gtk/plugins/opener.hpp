#pragma once
// The opener plugin's GTK side: the desktop's default handler of an address.

#include "shell/plugins/opener/plugin.hpp"

namespace calvex::shell::gtk {

UrlLauncher default_url_launcher();

}  // namespace calvex::shell::gtk
