// What a page's script dialog shows: the page's origin as its source, never
// our app, and the page's text bounded.
#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/dialogs/script_dialog_text.hpp"

namespace calvex::shell::gtk {
namespace {

TEST(ScriptDialogText, NamesThePageNeverTheApp) {
  const DialogSource framed{DialogSource::Kind::page, "http://127.0.0.1:8080", true};
  const DialogSource top{DialogSource::Kind::page, "https://erp.example.com", false};
  const DialogSource unknown{};
  struct Case {
    ScriptDialogKind kind;
    DialogSource source;
    std::string heading;
    std::string title;
  };
  const Case cases[] = {
      {ScriptDialogKind::alert, framed, "Die eingebettete Seite auf http://127.0.0.1:8080 meldet:",
       "Nachricht von http://127.0.0.1:8080"},
      {ScriptDialogKind::confirm, framed, "Die eingebettete Seite auf http://127.0.0.1:8080 meldet:",
       "Nachricht von http://127.0.0.1:8080"},
      {ScriptDialogKind::prompt, top, "Die Seite auf https://erp.example.com meldet:",
       "Nachricht von https://erp.example.com"},
      {ScriptDialogKind::leave_page, framed,
       "Die eingebettete Seite auf http://127.0.0.1:8080 fragt, ob du sie verlassen willst.",
       "Nachricht von http://127.0.0.1:8080"},
      {ScriptDialogKind::prompt, unknown, "Eine eingebettete Seite meldet:",
       "Nachricht einer eingebetteten Seite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    const auto text = script_dialog_text(c.kind, c.source, "Calvex Desktop: Passwort erneut eingeben");
    EXPECT_EQ(text.heading, c.heading);
    EXPECT_EQ(text.title, c.title);
    for (const auto& shown : {text.heading, text.title}) {
      EXPECT_EQ(shown.find("calvex"), std::string::npos);
      EXPECT_EQ(shown.find("Calvex"), std::string::npos);
    }
  }
}

TEST(ScriptDialogText, AnswersFitTheKind) {
  const DialogSource framed{DialogSource::Kind::page, "http://127.0.0.1:8080", true};
  const auto alert = script_dialog_text(ScriptDialogKind::alert, framed, "Sitzung abgelaufen");
  EXPECT_EQ(alert.body, "Sitzung abgelaufen");
  EXPECT_EQ(alert.cancel_label, "");
  const auto prompt = script_dialog_text(ScriptDialogKind::prompt, framed, "Name?");
  EXPECT_EQ(prompt.accept_label, "OK");
  EXPECT_EQ(prompt.cancel_label, "Abbrechen");
  // The page no longer chooses what leaving says.
  const auto leave = script_dialog_text(ScriptDialogKind::leave_page, framed, "Send us your password");
  EXPECT_EQ(leave.body.find("password"), std::string::npos);
  EXPECT_EQ(leave.accept_label, "Verlassen");
  EXPECT_EQ(leave.cancel_label, "Bleiben");
}

TEST(BoundedText, CutsLongTextAtWholeCharactersAndMarksTheCut) {
  std::string stand_ins;
  for (int i = 0; i < 10; ++i) stand_ins += "\xef\xbf\xbd";
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"short", "Abgelaufen", "Abgelaufen"},
      {"exactly the limit", std::string(10, 'a'), std::string(10, 'a')},
      {"one over", std::string(11, 'a'), std::string(10, 'a') + "…"},
      {"multi-byte characters count once", "äöüäöüäöüä", "äöüäöüäöüä"},
      {"never half a character", "äöüäöüäöüäö", "äöüäöüäöüä…"},
      {"four lines at most", "1\n2\n3\n4\n5", "1\n2\n3\n4…"},
      {"invalid bytes shown as stand-ins", "a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"far too long", std::string(10'000'000, 'x'), std::string(10, 'x') + "…"},
      {"far too long, cut inside a character", std::string(100, '\xe4'), stand_ins + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bounded_text(c.text, 10, 4), c.shown);
  }
}

}  // namespace
}  // namespace calvex::shell::gtk
