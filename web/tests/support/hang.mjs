// How long a browser test waits for something the page does (a view, a call to the host,
// progress) before it calls it a hang. A bound against a hang only, never a measure of
// speed: on a machine with every core busy, Chromium's start and a page's first render
// have taken many seconds, and a busy machine must slow the suites down, not fail them.
export const HANG_MS = 120000;
