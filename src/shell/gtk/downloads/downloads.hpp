#pragma once
// Downloads from any page or frame: nothing is written until the user picks
// the file in a save dialog. One dialog at a time; a download that starts
// while it is open is cancelled, never saved on its own. Once the user
// dismissed a page's dialog, its downloads are cancelled without asking until
// the user turns to the page again (download_gestures.hpp); from then on a
// download asks again, however the page starts it. A dialog that appears
// while the user types takes none of the keys (input_protection.hpp), and
// none takes input in the moment after it appears (dialog_moment.hpp).

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

inline constexpr const char* download_dialog_title = "Download speichern";

void handle_downloads(WebKitWebContext* context);

}  // namespace calvex::shell::gtk
