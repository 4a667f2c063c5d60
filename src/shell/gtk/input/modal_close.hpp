#pragma once
// A window can always be closed, also while a modal dialog is open over it
// (a save or file chooser, a message): the dialog holds the input grab, which
// makes GTK drop the window's close requests. A close request first answers
// the dialogs over the window as dismissed, so they end as if the user had
// closed them (a save dialog's download is cancelled), and then closes it. A dialog
// that keeps its grab until a loop of its own has returned (the print dialog) is waited
// for: the close is made again once it is hidden, so one request is always enough.

#include <gtk/gtk.h>

namespace calvex::shell::gtk {

// Dismisses the modal dialogs over `window`, innermost first.
void dismiss_dialogs_over(GtkWindow* window);

// Sends the window system's close requests through dismiss_dialogs_over, and
// every event past the input protection of dialogs, which must see each key
// and may hold input back.
// Once, after GTK is initialised.
void route_window_events_past_dialogs();

}  // namespace calvex::shell::gtk
