// A page's run of dialogs: the offer to stop them from the second one of a
// document on, and once stopped, every further one cancelled until the frame
// shows a new document; a stop meant for an earlier document stops nothing.
#include <gtest/gtest.h>

#include <vector>

#include "shell/gtk/dialogs/successive_dialogs.hpp"

namespace calvex::shell::gtk {
namespace {

using Answer = SuccessiveDialogs::Answer;

std::vector<Answer> answers(SuccessiveDialogs& dialogs, int count) {
  std::vector<Answer> seen;
  for (int i = 0; i < count; ++i) seen.push_back(dialogs.next().answer);
  return seen;
}

TEST(SuccessiveDialogs, FirstDialogShowsAloneLaterOnesOfferTheStop) {
  SuccessiveDialogs dialogs;
  EXPECT_EQ(answers(dialogs, 4),
            (std::vector{Answer::show, Answer::show_with_stop, Answer::show_with_stop, Answer::show_with_stop}));
}

TEST(SuccessiveDialogs, StoppedDialogsAreCancelledUntilTheNextDocument) {
  SuccessiveDialogs dialogs;
  dialogs.next();
  const auto second = dialogs.next();
  dialogs.stop(second.document);
  EXPECT_EQ(answers(dialogs, 3), (std::vector{Answer::cancel, Answer::cancel, Answer::cancel}));

  dialogs.new_document();
  EXPECT_EQ(answers(dialogs, 2), (std::vector{Answer::show, Answer::show_with_stop}));
}

TEST(SuccessiveDialogs, AStopForADocumentThatIsGoneStopsNothing) {
  SuccessiveDialogs dialogs;
  dialogs.next();
  const auto before = dialogs.next();
  dialogs.new_document();
  dialogs.stop(before.document);
  EXPECT_EQ(answers(dialogs, 2), (std::vector{Answer::show, Answer::show_with_stop}));
}

}  // namespace
}  // namespace calvex::shell::gtk
