#pragma once
// The rule behind a dialog's first moment, apart from any window: a press
// (a click, a touch) is the dialog's only once the dialog has been in sight
// for a moment and no press of the moment came within a moment before it. So
// a double click or a click game never reaches its buttons, however long it
// goes on; a press after a pause does, at once. Other input (a key, a
// release) is held back within the moment and starts nothing.
//
// Times are the input's own, in milliseconds of one 32-bit clock that wraps
// (the window system's), compared by their signed difference: what counts is
// when the user pressed, not when a busy program got round to reading it.

#include <cstdint>
#include <optional>

namespace calvex::shell::gtk {

class FirstMoment {
 public:
  // As browsers that ask before a download (Firefox: 1 s).
  static constexpr std::int32_t length_ms = 1000;

  // The dialog came into sight, or back to the front, at `now`.
  void seen_at(std::uint32_t now) { later_calm_from(now); }

  // Whether a press at `at` is held back; one held back starts the moment anew.
  bool holds_press(std::uint32_t at) {
    if (!holds(at)) return false;
    later_calm_from(at);
    return true;
  }

  // Whether a release or other input at `at` is held back (it starts nothing).
  bool holds(std::uint32_t at) const {
    return !calm_from_ || static_cast<std::int32_t>(at - *calm_from_) < length_ms;
  }

  // How long the moment lasts from `now`, as far as the presses read so far tell.
  std::int32_t left_at(std::uint32_t now) const {
    if (!calm_from_) return length_ms;
    const std::int32_t since = static_cast<std::int32_t>(now - *calm_from_);
    return since < 0 ? length_ms - since : since < length_ms ? length_ms - since : 0;
  }

 private:
  // Never moves back: a press stamped before the dialog was seen does not
  // shorten its moment.
  void later_calm_from(std::uint32_t at) {
    if (!calm_from_ || static_cast<std::int32_t>(at - *calm_from_) > 0) calm_from_ = at;
  }

  // Unset until the dialog was first seen: it takes nothing before.
  std::optional<std::uint32_t> calm_from_;
};

}  // namespace calvex::shell::gtk
