#pragma once
// Asks the pages framed in a web view whether they may be left, as a browser
// does before it reloads, leaves or closes a page: a page that asks (one with
// a leave handler that the user has interacted with) gets the leave-page
// question of the script dialogs, under its origin.
//
// The engine runs a framed page's leave handler only when that frame itself
// is navigated: asked for the whole view (webkit_web_view_try_close), it
// never lets a frame of another origin ask, and removing a frame asks
// nothing. So each frame of the top page is navigated to an empty document
// from a script world of ours. A frame that gets there was left ("Verlassen",
// or no question); the answer "Bleiben" is the user's, taken from the dialog,
// and keeps the frame's document as it was.

#include <functional>

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

using LeaveAnswer = std::move_only_function<void(bool may_leave)>;

// Once per view, before it loads anything.
void follow_leave_questions(WebKitWebView* view);

// Asks the view's framed pages; `answer` runs on the main loop once they have
// answered, true when they were left. A question under way is joined, not
// asked again. A view whose page is gone has nothing left to keep: true.
void ask_to_leave(WebKitWebView* view, LeaveAnswer answer);

// Whether a question is under way.
bool leave_question_pending(WebKitWebView* view);

// What the user answered to a leave-page question of the view's pages.
void note_leave_page_answer(WebKitWebView* view, bool leave);

}  // namespace calvex::shell::gtk
