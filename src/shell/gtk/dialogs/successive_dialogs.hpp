#pragma once
// A page that opens one script dialog after another keeps the user from the
// rest of the window: each dialog is modal, and the next one comes as soon as
// the last is answered. So from the second dialog that the page opens while
// its frame shows one document, the dialog offers to stop the page's further
// dialogs; once the user has, they are answered as cancelled without being
// shown, until the frame shows a new document. Nothing here knows which page
// opened a dialog: every one counts as the framed page's, also those a page
// of ours would open (it opens none).

#include <cstdint>

namespace calvex::shell::gtk {

class SuccessiveDialogs {
 public:
  enum class Answer {
    show,            // the page's first dialog of this document
    show_with_stop,  // shown with the offer to stop further ones
    cancel,          // the user stopped them: cancelled unseen
  };
  struct Turn {
    Answer answer;
    // The document the dialog belongs to, for stop().
    std::uint64_t document;
  };

  // The page asks for a dialog.
  Turn next();
  // The user answered a dialog of `document` with the offer ticked. A stop
  // meant for a document that is gone meanwhile stops nothing.
  void stop(std::uint64_t document);
  // The frame shows a new document, or a new page of ours started (with a
  // new frame, or none): the next dialog is a first one again.
  void new_document();

 private:
  std::uint64_t document_ = 0;
  bool shown_one_ = false;
  bool stopped_ = false;
};

}  // namespace calvex::shell::gtk
