#pragma once
// What a script dialog of a page shows: a title and a heading that name the
// page it comes from, and the page's own text below, bounded so that a page
// cannot make the dialog larger than the screen or slow to lay out.

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/gtk/dialogs/script_dialog_source.hpp"

namespace calvex::shell::gtk {

enum class ScriptDialogKind { alert, confirm, prompt, leave_page };

struct ScriptDialogText {
  std::string title;
  std::string heading;
  std::string body;  // the page's text; for leaving the page, ours
  std::string accept_label;
  std::string cancel_label;  // empty: the dialog only informs
};

// The offer, from a page's second dialog on, to stop its further dialogs; the
// underscore marks the key that ticks it with Alt.
extern const char* const stop_further_dialogs_label;

ScriptDialogText script_dialog_text(ScriptDialogKind kind, const DialogSource& source,
                                    std::string_view message);

// `text` as valid UTF-8 of at most `max_chars` characters and `max_lines`
// lines; what is cut off is marked with "…".
std::string bounded_text(std::string_view text, std::size_t max_chars, std::size_t max_lines);

}  // namespace calvex::shell::gtk
