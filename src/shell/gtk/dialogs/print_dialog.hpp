#pragma once
// The print dialog a page opens with print() is the engine's own, created and
// run inside it, and prints the frame that asked. It gets the same protection
// as our dialogs that act (dialog_moment.hpp): a page that calls print() on
// the user's first key would otherwise have the rest of what the user types
// land in it, its Enter printing.

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

// Before the view loads anything.
void protect_print_dialogs(WebKitWebView* view);

}  // namespace calvex::shell::gtk
