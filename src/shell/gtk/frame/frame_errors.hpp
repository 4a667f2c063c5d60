#pragma once
// A frame whose page cannot be reached shows our error document and fires its
// load event. The engine itself leaves such a frame empty and silent, so a page
// waiting for the frame's load event would wait forever. Only failures the
// engine reports count: a load still under way is left to the engine.

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

void show_frame_errors(WebKitWebView* view);

}  // namespace calvex::shell::gtk
