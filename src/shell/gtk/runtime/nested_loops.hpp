#pragma once
// The program's exit, whatever loop turns when it is asked for. A dialog may run a loop of
// its own inside the main loop (the engine's print dialog does): gtk_main_quit() ends the
// main loop only once every loop inside it has returned, so such a dialog would hold the
// program open for as long as it stays open, and a loop that never returns, for ever.

namespace calvex::shell::gtk {

// Called by quit(), after the windows have gone: when the exit was asked for from inside
// such a loop, answers every dialog still open as dismissed, so that loops that wait for
// a dialog return, and should a loop still turn after that, ends the process from inside
// it with `exit_code`, as the main loop's caller would once it returned. The exit's own
// work (the exit events, the end of started processes) has been done by then.
void leave_nested_loops(int exit_code);

}  // namespace calvex::shell::gtk
