#include "shell/gtk/dialogs/leave_question.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* question_key = "calvex-leave-question";
// A world of ours: the top page's own scripts neither see nor hold up the question.
constexpr const char* question_world = "calvex-leave-question";

// Resolves once every frame of the top page holds an empty document, which
// it gets only past its page's leave handler. A frame whose page keeps it
// ("Bleiben") never gets there; the dialog's answer ends the question.
constexpr std::string_view leave_frames = R"js(
return Promise.all(Array.from(document.querySelectorAll('iframe'), (frame) => new Promise((left) => {
  const inside = frame.contentWindow;
  if (!inside) return left();
  frame.addEventListener('load', () => left(), { once: true });
  inside.location.replace('about:blank');
}))).then(() => true);
)js";

struct LeaveQuestion {
  std::vector<LeaveAnswer> waiting;  // empty: no question under way
  GObjectPtr<GCancellable> cancellable;

  void answer(bool may_leave) {
    if (cancellable) g_cancellable_cancel(cancellable.get());
    cancellable = {};
    auto answers = std::exchange(waiting, {});
    for (auto& each : answers) each(may_leave);
  }
  ~LeaveQuestion() {
    if (cancellable) g_cancellable_cancel(cancellable.get());
  }
};

LeaveQuestion* question_of(WebKitWebView* view) {
  return static_cast<LeaveQuestion*>(g_object_get_data(G_OBJECT(view), question_key));
}

// The task holds the view until it has run.
void on_frames_left(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* raw = nullptr;
  auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(view, result, &raw));
  const GErrorPtr error(raw);
  const bool stayed = error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
  // Cancelled: the user's answer came first. Any other failure: no page left to keep.
  if (stayed) return;
  if (LeaveQuestion* question = question_of(view)) question->answer(true);
}

}  // namespace

void follow_leave_questions(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), question_key, new LeaveQuestion,
                         [](gpointer data) { delete static_cast<LeaveQuestion*>(data); });
}

void ask_to_leave(WebKitWebView* view, LeaveAnswer answer) {
  LeaveQuestion* question = question_of(view);
  if (!question) return answer(true);
  const bool asking = !question->waiting.empty();
  question->waiting.push_back(std::move(answer));
  if (asking) return;
  question->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  webkit_web_view_call_async_javascript_function(view, leave_frames.data(), static_cast<gssize>(leave_frames.size()),
                                                 nullptr, question_world, nullptr, question->cancellable.get(),
                                                 on_frames_left, nullptr);
}

bool leave_question_pending(WebKitWebView* view) {
  const LeaveQuestion* question = question_of(view);
  return question && !question->waiting.empty();
}

void note_leave_page_answer(WebKitWebView* view, bool leave) {
  // "Verlassen" goes on to the empty document, which answers the question.
  if (leave) return;
  if (LeaveQuestion* question = question_of(view); question && !question->waiting.empty()) question->answer(false);
}

}  // namespace calvex::shell::gtk
