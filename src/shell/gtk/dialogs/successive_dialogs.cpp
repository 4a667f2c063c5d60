/*
 * Tracks one frame document's run of script dialogs: first shown plainly, later ones with a stop
 * offer, all cancelled once stopped, until new_document starts afresh.
 */
#include "shell/gtk/dialogs/successive_dialogs.hpp"

namespace calvex::shell::gtk {

SuccessiveDialogs::Turn SuccessiveDialogs::next() {
  if (stopped_) return {Answer::cancel, document_};
  if (!shown_one_) {
    shown_one_ = true;
    return {Answer::show, document_};
  }
  return {Answer::show_with_stop, document_};
}

void SuccessiveDialogs::stop(std::uint64_t document) {
  // A dialog shown before new_document carries the older number, so its ticked stop is ignored.
  if (document == document_) stopped_ = true;
}

void SuccessiveDialogs::new_document() {
  ++document_;
  shown_one_ = false;
  stopped_ = false;
}

}  // namespace calvex::shell::gtk
