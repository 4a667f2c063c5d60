// Directive names, keywords and scheme sources of a content security policy compare
// ASCII case-insensitively, whatever locale the process runs in: GTK sets the user's, and
// a Turkish one would lower "IMG-SRC" to something other than "img-src".
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "shell/context/security.hpp"

namespace calvex::shell {
namespace {

namespace fs = std::filesystem;

struct WordCase {
  const char* what;
  std::string_view a;
  std::string_view b;
  bool same;
};

constexpr WordCase word_cases[] = {
    {"names in other case", "IMG-SRC", "img-src", true},
    {"keywords in other case", "'Self'", "'self'", true},
    {"schemes in other case", "DATA:", "data:", true},
    {"another length", "img-src", "img-sr", false},
    {"Latin-1 capital and small A umlaut are no ASCII pair", "\xC4", "\xE4", false},
    {"a dotless i is no i", "\xFDmg-src", "img-src", false},
};

void expect_ascii_matching() {
  for (const auto& c : word_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(same_csp_word(c.a, c.b), c.same);
    EXPECT_EQ(same_csp_word(c.b, c.a), c.same);
  }
}

TEST(SameCspWord, AsciiCaseOnly) { expect_ascii_matching(); }

// A Turkish single-byte locale, made with the C library's own tool into a folder of the
// test's, lowers 'I' to 0xFD (dotless i) and folds Latin-1 letters: the matching holds.
TEST(SameCspWord, AsciiCaseOnlyUnderATurkishLocale) {
  const fs::path folder = fs::temp_directory_path() / ("calvex-locale-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string made = "localedef -i tr_TR -f ISO-8859-9 '" + (folder / "tr_TR.ISO-8859-9").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(made.c_str()), 0) << "localedef could not make tr_TR.ISO-8859-9 (Debian package locales)";
  const char* path_before = std::getenv("LOCPATH");
  const std::string kept_path = path_before ? path_before : "";
  const std::string kept_locale = std::setlocale(LC_CTYPE, nullptr);
  ::setenv("LOCPATH", folder.c_str(), 1);
  const bool switched = std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9") != nullptr;
  const int lowered_i = std::tolower('I');
  if (switched) expect_ascii_matching();
  std::setlocale(LC_CTYPE, kept_locale.c_str());
  if (path_before) {
    ::setenv("LOCPATH", kept_path.c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  fs::remove_all(folder);
  ASSERT_TRUE(switched) << "the made locale could not be set";
  EXPECT_EQ(lowered_i, 0xFD) << "the locale lowers 'I' to a dotless i, as the Turkish one does";
}

}  // namespace
}  // namespace calvex::shell
