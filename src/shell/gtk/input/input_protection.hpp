#pragma once
// A dialog that a page opens while the user is typing takes none of those
// keys. A page can start a dialog from its own key handler; shown at once, the
// dialog would take the rest of what the user types for the page, its Enter
// included, as if they were meant for it. So a dialog that appears less than
// a second after a key press neither takes the keyboard nor answers a key
// until the user has paused typing for a second or clicks into it.

#include <gtk/gtk.h>

namespace calvex::shell::gtk {

// How long the user must not have pressed a key.
inline constexpr gint64 typing_pause_us = 1'000'000;

// Every event the window system delivers to the program passes here first,
// so that every real key press counts, whichever window it reaches.
void note_input_event(const GdkEvent* event);

// Before `dialog` is shown.
void protect_from_typing(GtkWindow* dialog);

}  // namespace calvex::shell::gtk
