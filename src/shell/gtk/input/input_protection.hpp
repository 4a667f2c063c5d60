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

// Input already sent may still wait to be read; what waits for a pause of
// the user's looks again this soon.
inline constexpr guint queued_input_recheck_ms = 50;

// Every event the window system delivers to the program passes here first,
// so that every real key press counts, whichever window it reaches. A press
// `held_back` from a dialog (dialog_moment.hpp) is no turning to it.
void note_input_event(const GdkEvent* event, bool held_back);

// Before `dialog` is shown.
void protect_from_typing(GtkWindow* dialog);

}  // namespace calvex::shell::gtk
