#pragma once
// Asks the pages of a web view whether they may be left, as a browser does
// before it reloads, leaves or closes a page: every frame's leave handler
// runs, and a page that asks (one the user has interacted with) gets the
// leave-page question of the script dialogs.
//
// The engine's own close question (webkit_web_view_try_close) says only "yes"
// (its close signal), never "no", and gives the page a fixed 50 ms before it
// answers "yes" by itself, which a busy machine overruns. So it is asked, and
// then a script of ours is run in the same web process: the engine handles a
// page's messages in order, so once that script answers, the question has
// been answered too. The answer is "stay" when the last leave-page question
// of the meantime was answered so, "leave" otherwise; the engine's close
// signal in the meantime is not a close.

#include <functional>

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

using LeaveAnswer = std::move_only_function<void(bool may_leave)>;

// Once per view, before it loads anything.
void follow_leave_questions(WebKitWebView* view);

// Asks the view's pages; `answer` runs on the main loop once they have
// answered. A question under way is joined, not asked again. A view that goes
// away meanwhile (its web process included) has nothing left to keep: "leave".
void ask_to_leave(WebKitWebView* view, LeaveAnswer answer);

// Whether a question is under way.
bool leave_question_pending(WebKitWebView* view);

// What the user answered to a leave-page question of the view's pages.
void note_leave_page_answer(WebKitWebView* view, bool leave);

}  // namespace calvex::shell::gtk
