#pragma once
// Once the user dismissed a page's save dialog, its further downloads are
// cancelled without asking until the user turns to it again: a press or a
// touch in the view, or Enter or Space on one of the page's controls. Text the
// user types into the page does not count, also not into a field the page
// calls a button, so a page cannot open one dialog per key. Real input is what counts: the engine reports no gesture for a
// download that a click started after an await, and history navigations make
// no navigation decision.

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

// Before the view loads anything; `content` is the view's user content manager.
void watch_download_gestures(WebKitWebView* view, WebKitUserContentManager* content);

void refuse_downloads_until_gesture(WebKitWebView* view);
bool downloads_refused(WebKitWebView* view);

}  // namespace calvex::shell::gtk
