// The name a save dialog proposes for a download: one plain component,
// whatever the server or page suggested.
#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/downloads/download_name.hpp"

namespace calvex::shell::gtk {
namespace {

TEST(DownloadName, SuggestionsBecomeOnePlainComponent) {
  struct Case {
    std::string suggested;
    std::string proposed;
  };
  const Case cases[] = {
      {"report.csv", "report.csv"},
      {"../../run-me.sh", "run-me.sh"},
      {"..\\..\\Startup\\evil.bat", "evil.bat"},
      {"/etc/passwd", "passwd"},
      {".profile", "profile"},
      {"..", "download"},
      {"", "download"},
      {" . ", "download"},
      {"a\nb\tc\x7f.txt", "abc.txt"},
      {"Bericht März.pdf", "Bericht März.pdf"},
      {"name.", "name"},
      {"bad\xff" "byte.bin", "bad_byte.bin"},
      {"over\xe0\x80\xaf" "long", "over___long"},       // overlong '/'
      {"sur\xed\xa0\x80" "rogate", "sur___rogate"},      // UTF-16 surrogate
      {"max\xf4\x90\x80\x80" "+1", "max____+1"},         // above U+10FFFF
      {"\xf0\x9f\x93\x84 \xe2\x82\xac \xed\x9f\xbf", "\xf0\x9f\x93\x84 \xe2\x82\xac \xed\x9f\xbf"},  // edges that are valid
      {std::string(300, '\xff') + ".txt", std::string(255, '_')},
      {std::string(300, 'x') + ".txt", std::string(255, 'x')},
      {std::string(254, 'x') + "ä", std::string(254, 'x')},  // never half a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(safe_download_name(c.suggested), c.proposed);
  }
}

}  // namespace
}  // namespace calvex::shell::gtk
