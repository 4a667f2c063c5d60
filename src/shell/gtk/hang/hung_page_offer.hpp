#pragma once
// A page that stops answering takes the whole window with it: the framed
// instance and our page share one web process, so a framed page that loops
// without yielding (with dialogs the user stopped, or without any) freezes our
// title bar too, and with it every way out. When the process has not answered
// for a few seconds, the program offers over the window, natively, to wait or
// to leave the instance; the offer goes by itself once the process answers
// again. Leaving ends the hung process and loads our page anew, with `forget`
// run once before the page's own scripts: it decides what the page starts
// with. Only the user's answer to the offer leaves; nothing a page does can.

#include <string>

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

struct HungPageLeave {
  std::string page_url;  // our page, as the view loads it
  std::string forget;    // a script of ours, run in the page's first document after leaving
};

// Before the view loads anything, after its script dialogs are set up.
void offer_to_leave_hung_page(WebKitWebView* view, HungPageLeave leave);

// Whether the view's page has stopped answering as far as the program can
// tell: the engine says so, or a probe of ours went unanswered (what the
// engine misses). For a view without the offer, the engine's word.
bool page_stopped_answering(WebKitWebView* view);

}  // namespace calvex::shell::gtk
