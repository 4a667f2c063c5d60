#include "shell/gtk/dialogs/script_dialog_text.hpp"

#include <glib.h>

#include "shell/glib_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr std::size_t max_message_chars = 2000;
constexpr std::size_t max_message_lines = 30;

std::string heading_of(ScriptDialogKind kind, const DialogSource& source) {
  std::string page;
  if (source.kind == DialogSource::Kind::page) {
    page = (source.embedded ? "Die eingebettete Seite auf " : "Die Seite auf ") + source.origin;
  } else {
    page = "Eine eingebettete Seite";
  }
  return kind == ScriptDialogKind::leave_page ? page + " fragt, ob du sie verlassen willst."
                                              : page + " meldet:";
}

}  // namespace

const char* const stop_further_dialogs_label = "_Keine weiteren Dialoge dieser Seite zulassen";

ScriptDialogText script_dialog_text(ScriptDialogKind kind, const DialogSource& source,
                                    std::string_view message) {
  ScriptDialogText text;
  text.title = source.kind == DialogSource::Kind::page ? "Nachricht von " + source.origin
                                                       : "Nachricht einer eingebetteten Seite";
  text.heading = heading_of(kind, source);
  switch (kind) {
    case ScriptDialogKind::alert:
      text.body = bounded_text(message, max_message_chars, max_message_lines);
      text.accept_label = "OK";
      break;
    case ScriptDialogKind::confirm:
    case ScriptDialogKind::prompt:
      text.body = bounded_text(message, max_message_chars, max_message_lines);
      text.accept_label = "OK";
      text.cancel_label = "Abbrechen";
      break;
    case ScriptDialogKind::leave_page:
      // Pages no longer choose this text; the engine's would be English.
      text.body = "Deine Eingaben dort werden möglicherweise nicht gespeichert.";
      text.accept_label = "Verlassen";
      text.cancel_label = "Bleiben";
      break;
  }
  return text;
}

std::string bounded_text(std::string_view text, std::size_t max_chars, std::size_t max_lines) {
  // Only the start is looked at: four bytes per character at most, and one
  // more character to tell whether anything was cut.
  const std::size_t window = std::min(text.size(), (max_chars + 1) * 4);
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(window)));
  const std::string_view head = valid.get();
  std::size_t chars = 0;
  std::size_t lines = 1;
  for (const char* at = head.data(); *at; at = g_utf8_next_char(at)) {
    if (chars == max_chars || (*at == '\n' && lines == max_lines)) {
      return std::string(head.substr(0, static_cast<std::size_t>(at - head.data()))) + "…";
    }
    ++chars;
    if (*at == '\n') ++lines;
  }
  // A window that ended inside a character leaves a stand-in there; the text
  // was cut within the window only if it was longer.
  if (window < text.size()) return std::string(head) + "…";
  return std::string(head);
}

}  // namespace calvex::shell::gtk
