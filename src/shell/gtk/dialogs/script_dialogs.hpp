#pragma once
// Script dialogs (alert, confirm, prompt, leave page) name the page they come
// from, or no page, never our app: the engine's own dialog is titled with the
// main frame's address, which is ours, so a framed page could ask for a
// password in our name. Our own pages open none, so every one is ours to show.
// They stay modal to the window, one at a time, and close with it. A page that
// opens them one after another can be stopped from opening more by the user.

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

// Before the view loads anything; `content` is the view's user content manager.
void name_script_dialog_sources(WebKitWebView* view, WebKitUserContentManager* content);

// `answered` runs for each dialog that a page the user stopped opens and that
// is answered without being shown. Such a page may open them without end and
// never yield, and the engine, which pauses its watch of a page that stops
// answering for every dialog, never notices. After name_script_dialog_sources.
void watch_dialogs_answered_unseen(WebKitWebView* view, void (*answered)(WebKitWebView*));

}  // namespace calvex::shell::gtk
