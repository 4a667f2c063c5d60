// Every value that enters generated PowerShell must stay one single-quoted literal that
// decodes to the value: the script parses, its structure is the same as with a plain value,
// and PowerShell's own quote rule ends each literal where the grammar does.
#include <gtest/gtest.h>

#include "pwsh_syntax/pwsh_check.hpp"
#include "setup_installer/install.hpp"
#include "setup_installer/powershell.hpp"
#include "setup_installer/uninstall.hpp"
#include "setup_installer/update_check.hpp"

namespace calvex::setup_installer {
namespace {

using test::parse_powershell;
using test::PwshParse;

const std::vector<std::string> hostile_values = {
    "'",
    "''",
    "O'Brien",
    "\xE2\x80\x98",                                         // U+2018
    "\xE2\x80\x99",                                         // U+2019
    "\xE2\x80\x9A",                                         // U+201A
    "\xE2\x80\x9B",                                         // U+201B
    "a\xE2\x80\x99; Start-Process calc; \xE2\x80\x99" "b",
    "x\xE2\x80\x98\xE2\x80\x99y'",
    "$(Start-Process calc)",
    "$env:TEMP",
    "${x}",
    "$$ $? $_",
    "`$x",
    "`",
    "a``b`n",
    ";",
    "'; exit 0; '",
    "& calc",
    "| Out-Null",
    "line\nbreak",
    "cr\rlf\r\n",
    "\n\"@\nStart-Process calc\n@\"\n",
    "\r\n\xE2\x80\x9C@\r\nStart-Process calc\r\n@\xE2\x80\x9D",
    "\n'@\nStart-Process calc",
    "\"",
    "\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x9E",
    "@(1,2)",
    "#comment",
    "<# x",
    "#>",
    "{}",
    "} { Start-Process calc } {",
    ")",
    "-Payload 'x'",
    "\\\\server\\share\\Calvex",
    "C:\\Users\\J\xC3\xBCrgen\\AppData\\Local\\Calvex",
    "C:\\Calvex\\",
    "tab\tand\xC2\xA0nbsp",
    "\xF0\x9F\x98\x80",
    "",
    "\xE2\x80\xA8sep",
};

constexpr std::string_view plain = "C:\\Plain\\Value";

std::vector<std::string> decoded(const PwshParse& parse) {
  std::vector<std::string> values;
  for (const auto& literal : parse.literals) values.push_back(literal.decoded);
  return values;
}

// The hostile parse has the plain one's structure and decodes to the expected values.
void expect_literals(const std::string& script, const PwshParse& plain_parse, const std::vector<std::string>& expected) {
  const PwshParse parse = parse_powershell(script);
  ASSERT_FALSE(parse.has_error) << "near: " << parse.error_context << "\nscript: " << script;
  EXPECT_EQ(parse.shape, plain_parse.shape) << script;
  for (const auto& literal : parse.literals) EXPECT_TRUE(literal.ps_rule_agrees) << script;
  EXPECT_EQ(decoded(parse), expected) << script;
  EXPECT_EQ(parse.expanded_parts, plain_parse.expanded_parts) << script;
}

TEST(HostileValues, ThereAreEnough) { EXPECT_GE(hostile_values.size(), 30u); }

TEST(HostileValues, LauncherEverySlot) {
  const auto launcher = [](std::vector<std::string> v) {
    return launcher_text({v[0], v[1], v[2], v[3], v[4], v[5], true, true, true});
  };
  const std::vector<std::string> plain_values(6, std::string(plain));
  const PwshParse plain_parse = parse_powershell(launcher(plain_values));
  ASSERT_FALSE(plain_parse.has_error);
  for (std::size_t slot = 0; slot < 6; ++slot) {
    for (const auto& value : hostile_values) {
      std::vector<std::string> values = plain_values;
      values[slot] = value;
      std::vector<std::string> expected{"Stop"};
      expected.insert(expected.end(), values.begin(), values.end());
      expect_literals(launcher(values), plain_parse, expected);
    }
  }
}

TEST(HostileValues, ElevationTemplate) {
  const std::vector<std::string> fixed{"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-File"};
  const PwshParse plain_parse = parse_powershell(elevation_command(plain));
  ASSERT_FALSE(plain_parse.has_error);
  for (const auto& value : hostile_values) {
    std::vector<std::string> expected = fixed;
    expected.push_back("\"" + value + "\"");  // Start-Process hands it on unquoted otherwise
    expect_literals(elevation_command(value), plain_parse, expected);
  }
}

TEST(HostileValues, UpdateQuery) {
  const PwshParse plain_parse = parse_powershell(update_query_script(plain));
  ASSERT_FALSE(plain_parse.has_error);
  for (const auto& value : hostile_values) {
    expect_literals(update_query_script(value), plain_parse, {"Stop", value});
  }
}

// The uninstall script's own literals, in template order.
std::vector<std::string> uninstall_literals(const std::string& dir, const std::string& exe) {
  return {"SilentlyContinue",
          dir,
          exe,
          "Desktop",
          "CommonDesktopDirectory",
          "Calvex Desktop.lnk",
          "Calvex Desktop.lnk",
          "StartMenu",
          "CommonStartMenu",
          "Programs\\Calvex",
          "Programs\\Calvex",
          "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calvex Desktop",
          "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calvex Desktop",
          "Setup\\.exe$",
          "calvex-cleanup-",
          ".ps1",
          "-NoProfile",
          "-WindowStyle",
          "Hidden",
          "-ExecutionPolicy",
          "Bypass",
          "-File",
          "\"",
          "\""};
}

TEST(HostileValues, UninstallTemplateAllThreePlaces) {
  const std::string plain_dir(plain);
  const std::string plain_exe = plain_dir + "\\Calvex Desktop.exe";
  const PwshParse plain_parse = parse_powershell(uninstall_script_text(plain_dir, plain_exe));
  ASSERT_FALSE(plain_parse.has_error) << plain_parse.error_context;
  ASSERT_EQ(decoded(plain_parse), uninstall_literals(plain_dir, plain_exe));
  ASSERT_EQ(plain_parse.here_strings.size(), 1u);
  const PwshParse plain_cleanup = parse_powershell(plain_parse.here_strings[0]);
  ASSERT_FALSE(plain_cleanup.has_error);
  ASSERT_EQ(decoded(plain_cleanup), std::vector<std::string>{plain_dir});
  // The clean-up script gets $MyInvocation itself, unexpanded.
  EXPECT_NE(plain_parse.here_strings[0].find("-LiteralPath $MyInvocation.MyCommand.Path"), std::string::npos);

  for (const auto& value : hostile_values) {
    for (const auto& [dir, exe] : {std::pair{value, plain_exe}, std::pair{plain_dir, value}, std::pair{value, value}}) {
      const std::string script = uninstall_script_text(dir, exe);
      expect_literals(script, plain_parse, uninstall_literals(dir, exe));
      // The clean-up script that the here-string expands to holds the folder as one literal.
      const PwshParse parse = parse_powershell(script);
      ASSERT_EQ(parse.here_strings.size(), 1u) << script;
      const PwshParse cleanup = parse_powershell(parse.here_strings[0]);
      ASSERT_FALSE(cleanup.has_error) << parse.here_strings[0];
      EXPECT_EQ(cleanup.shape, plain_cleanup.shape) << parse.here_strings[0];
      ASSERT_EQ(cleanup.literals.size(), 1u) << parse.here_strings[0];
      EXPECT_TRUE(cleanup.literals[0].ps_rule_agrees);
      EXPECT_EQ(cleanup.literals[0].decoded, dir);
    }
  }
}

TEST(HostileValues, RawLineBreaksInTheHereStringWouldLetAValueEndIt) {
  // Escaping only backticks and dollar signs leaves a folder's line break in the here-string,
  // and a line starting with "@ ends it: what follows runs as code. The value therefore keeps
  // its line breaks as `r and `n escapes.
  const std::string value = "x\n\"@\nStart-Process calc\n$t = @\"\ny";
  const std::string plain_form = "$c = @\"\nRemove-Item -LiteralPath '" + value + "'\n\"@\n";
  const PwshParse naive = parse_powershell(plain_form);
  EXPECT_TRUE(naive.has_error || naive.shape.find("command_name") != std::string::npos);
  const PwshParse escaped = parse_powershell("$c = @\"\nRemove-Item -LiteralPath '" + here_string_value(value) + "'\n\"@\n");
  ASSERT_FALSE(escaped.has_error);
  EXPECT_EQ(escaped.shape.find("command_name"), std::string::npos);
}

TEST(HostileValues, WithoutDoublingTypographicQuotesTheRuleCheckCatchesIt) {
  // The check itself must see what the grammar misses: an undoubled U+2019 ends the literal.
  const PwshParse parse = parse_powershell("& 'a\xE2\x80\x99; calc; \xE2\x80\x99" "b'");
  ASSERT_EQ(parse.literals.size(), 1u);
  EXPECT_FALSE(parse.literals[0].ps_rule_agrees);
  EXPECT_TRUE(parse_powershell("& 'it's'").has_error || !parse_powershell("& 'it's'").literals[0].ps_rule_agrees);
}

}  // namespace
}  // namespace calvex::setup_installer
