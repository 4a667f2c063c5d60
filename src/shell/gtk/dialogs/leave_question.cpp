#include "shell/gtk/dialogs/leave_question.hpp"

#include <utility>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* question_key = "calvex-leave-question";
// A world of ours: nothing of the pages runs in it or can hold it up.
constexpr const char* question_world = "calvex-leave-question";

struct LeaveQuestion {
  std::vector<LeaveAnswer> waiting;  // empty: no question under way
  bool stayed = false;
};

LeaveQuestion* state_of(WebKitWebView* view) {
  return static_cast<LeaveQuestion*>(g_object_get_data(G_OBJECT(view), question_key));
}

// Runs after the engine handled the close question: the task holds the view.
void on_question_done(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(view, result, &error));
  if (error) g_error_free(error);  // a page that is gone keeps nothing: leave
  LeaveQuestion* question = state_of(view);
  if (!question) return;
  const bool may_leave = !question->stayed;
  auto waiting = std::exchange(question->waiting, {});
  question->stayed = false;
  for (auto& answer : waiting) answer(may_leave);
}

}  // namespace

void follow_leave_questions(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), question_key, new LeaveQuestion,
                         [](gpointer data) { delete static_cast<LeaveQuestion*>(data); });
}

void ask_to_leave(WebKitWebView* view, LeaveAnswer answer) {
  LeaveQuestion* question = state_of(view);
  if (!question) return answer(true);
  const bool asking = !question->waiting.empty();
  question->waiting.push_back(std::move(answer));
  if (asking) return;
  question->stayed = false;
  webkit_web_view_try_close(view);
  constexpr const char marker[] = "0";
  webkit_web_view_evaluate_javascript(view, marker, -1, question_world, nullptr, nullptr, on_question_done, nullptr);
}

bool leave_question_pending(WebKitWebView* view) {
  const LeaveQuestion* question = state_of(view);
  return question && !question->waiting.empty();
}

void note_leave_page_answer(WebKitWebView* view, bool leave) {
  // The last answer given while asking decides: the page's own earlier
  // navigation may have asked once already.
  if (LeaveQuestion* question = state_of(view); question && !question->waiting.empty()) {
    question->stayed = !leave;
  }
}

}  // namespace calvex::shell::gtk
