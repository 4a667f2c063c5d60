#pragma once
// The dialog plugin's GTK backend: a file chooser (GtkFileChooserNative, which
// is the desktop portal's chooser where one runs) and GtkMessageDialog, both
// modal to the calling window and answered from their response signals.

#include <memory>

#include "shell/plugins/dialog/plugin.hpp"

namespace calvex::shell::gtk {

std::shared_ptr<DialogBackend> make_dialog_backend();

}  // namespace calvex::shell::gtk
