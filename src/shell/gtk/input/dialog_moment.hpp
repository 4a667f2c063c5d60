#pragma once
// A dialog that can act for a page (save a file, print, leave the page) takes
// no key, no click and no touch for a moment after it comes into sight or
// back to the front, as browsers do. A page that has the user press Enter, or
// double click, or click on and on, and opens such a dialog just before,
// would otherwise have that input answer it. Its answer buttons show as
// inactive meanwhile; a press after the moment answers at once.

#include <gtk/gtk.h>

namespace calvex::shell::gtk {

// Before `dialog` is shown (or at the latest before it is mapped): the first
// moment, after it was first drawn and after each time it or a window below
// it regains the focus, and the protection while the user types
// (input_protection.hpp).
void protect_dialog_that_acts(GtkWindow* dialog);

// Every event the window system delivers, before GTK handles it: whether it is
// input that a dialog in its moment holds back, directly or by the modal grab
// that forwards keys to it. Focus changes start moments anew.
bool held_back_by_first_moment(GdkEvent* event);

}  // namespace calvex::shell::gtk
