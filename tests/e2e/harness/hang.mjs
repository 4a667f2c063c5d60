// How long a test waits for something the program, its web engine or a page does (a page,
// a dialog, a window state, a drag, a process's end) before it calls it a hang. It is a
// bound against a hang only, never a measure of speed: beside a busy loop on every core the
// engine's first start has taken over 20 s and a dialog or a window state several seconds,
// and a busy machine must slow the suites down, not fail them.
export const HANG_MS = 120000;
