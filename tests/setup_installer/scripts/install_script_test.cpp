// installer-scripts/install.ps1 as delivered: syntax, parameters, one function, line ends
// and character set, and the uninstall.ps1 it writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "pwsh_syntax/pwsh_check.hpp"
#include "setup_installer/package_version.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

using test::parse_powershell;

// The raw bytes are unchanged, so the line ends and any byte order mark stay visible to the checks
// below.
std::string install_script() { return test::read_bytes(CALVEX_INSTALL_SCRIPT); }

TEST(InstallScript, ParsesWithoutError) {
  const auto parse = parse_powershell(install_script());
  EXPECT_FALSE(parse.has_error) << parse.error_context;
  // Besides a clean parse, every string literal must carry the checker's ps_rule_agrees flag.
  for (const auto& literal : parse.literals) EXPECT_TRUE(literal.ps_rule_agrees) << literal.decoded;
}

TEST(InstallScript, DeclaresItsParameters) {
  const auto parameters = test::script_parameters(install_script());
  // The count is asserted first so the indexed loop cannot read past the list; the loop checks the
  // order, not just presence.
  ASSERT_EQ(parameters.size(), 8u);
  const std::string mandatory = "[Parameter(Mandatory = $true)][string]";
  // Each entry holds the name, the attribute text as written and the default text; Version must
  // default to PACKAGE_VERSION in single quotes, and nullopt means no default at all.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> expected{
      {"Payload", mandatory, std::nullopt},       {"InstallDir", mandatory, std::nullopt},
      {"DestExe", mandatory, std::nullopt},       {"Version", "[string]", "'" + std::string(PACKAGE_VERSION) + "'"},
      {"SetupExe", "[string]", "''"},             {"DesktopShortcut", "[switch]", std::nullopt},
      {"StartMenu", "[switch]", std::nullopt},    {"MachineWide", "[switch]", std::nullopt}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(parameters[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(parameters[i].attributes, std::get<1>(expected[i])) << parameters[i].name;
    EXPECT_EQ(parameters[i].default_value, std::get<2>(expected[i])) << parameters[i].name;
  }
  EXPECT_EQ(test::function_names(install_script()), std::vector<std::string>{"New-CalvexShortcut"});
}

TEST(InstallScript, CrlfLineEndsNoByteOrderMarkAsciiOutsideComments) {
  const std::string text = install_script();
  EXPECT_FALSE(text.starts_with(test::bom));
  ASSERT_TRUE(text.ends_with("\r\n"));
  // Every LF must follow a CR and every CR must come before an LF, so the first bare ending stops
  // the test with its byte offset.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    }
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
  const auto comments = test::comment_ranges(text);
  // Every byte of 0x80 or above, which covers every byte of a non-ASCII UTF-8 character, must lie
  // inside a half-open [first, second) comment range.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) continue;
    const bool in_comment = std::any_of(comments.begin(), comments.end(),
                                        [i](const auto& range) { return i >= range.first && i < range.second; });
    EXPECT_TRUE(in_comment) << "non-ASCII byte outside a comment at " << i;
  }
}

TEST(InstallScript, UninstallCmdPassesItsOwnPathThroughTheEnvironment) {
  // A folder such as C:\Users\O'Brien\Calvex must not end the quoted PowerShell text.
  const std::string text = install_script();
  // The batch file stores its own full path (%~f0) in an environment variable and PowerShell reads
  // it from $env:, so the path never appears inside quoted PowerShell text.
  EXPECT_NE(text.find("'set \"CALVEX_UNINSTALL_CMD=%~f0\"',"), std::string::npos);
  EXPECT_NE(text.find("-Command \"Start-Process -FilePath $env:CALVEX_UNINSTALL_CMD -Verb RunAs -WindowStyle Hidden\""),
            std::string::npos);
  // The quoted form '%~f0' must be gone entirely.
  EXPECT_EQ(text.find("'%~f0'"), std::string::npos);
}

TEST(InstallScript, ResultLineAndFailureTexts) {
  const std::string text = install_script();
  // Exact texts, searched for as substrings of the raw script.
  EXPECT_NE(text.find("Write-Output \"OK|$DestExe|$InstallDir|$Version\""), std::string::npos);
  EXPECT_NE(text.find("throw \"Payload fehlt: $Payload\""), std::string::npos);
  EXPECT_NE(text.find("throw \"Kopieren nach $DestExe fehlgeschlagen.\""), std::string::npos);
}

// The uninstall.ps1 that install.ps1 writes, rebuilt from its line literals the way the
// script joins them, with a folder holding every kind of single quote.
TEST(InstallScript, WrittenUninstallScriptParsesAndKeepsTheFolderOneLiteral) {
  const std::string text = install_script();
  // The same span as in the behaviour tests: from the array assignment to the CRLF ")" CRLF that
  // closes it.
  const std::size_t begin = text.find("$uninstallPs1Lines = @(");
  const std::size_t end = text.find("\r\n)\r\n", begin);
  ASSERT_NE(begin, std::string::npos);
  const auto parse = parse_powershell(text);
  // Holds an ASCII apostrophe, U+2018 and U+2019 in UTF-8, a $() subexpression and a backtick.
  const std::string folder = "C:\\Jo's \xE2\x80\x98" "a\xE2\x80\x99 $(calc) `b";
  const auto quoted = [](const std::string& value) {
    // What the script's -replace does: double ' and U+2018..U+201B, then wrap.
    std::string out = "'";
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Bytes E2 80 followed by 98 to 9B are the UTF-8 forms of U+2018 to U+201B; the bound check
      // keeps the third byte inside the string.
      const bool typographic = value.compare(i, 2, "\xE2\x80") == 0 && i + 2 < value.size() &&
                               static_cast<unsigned char>(value[i + 2]) >= 0x98 &&
                               static_cast<unsigned char>(value[i + 2]) <= 0x9B;
      if (value[i] == '\'') {
        out += "''";
      } else if (typographic) {
        // Copies the three-byte character twice and skips its two continuation bytes; an ASCII
        // apostrophe is doubled the same way, so it's becomes 'it''s'.
        out += value.substr(i, 3) + value.substr(i, 3);
        i += 2;
      } else {
        out.push_back(value[i]);
      }
    }
    return out + "'";
  };
  std::string written;
  for (const auto& literal : parse.literals) {
    if (literal.begin < begin || literal.begin > end) continue;
    std::string line = literal.decoded;
    if (line == "$InstallDir = ") line += quoted(folder);
    if (line == "$DestExe = ") line += quoted(folder + "\\Calvex Desktop.exe");
    written += line + "\r\n";
  }
  // Confirms that the span really caught the array's lines before the result is parsed.
  ASSERT_NE(written.find("Write-Host 'Calvex Desktop wird deinstalliert...'"), std::string::npos) << written;
  const auto uninstall = parse_powershell(written);
  EXPECT_FALSE(uninstall.has_error) << uninstall.error_context << "\n" << written;
  ASSERT_GE(uninstall.literals.size(), 3u);
  // Literal 1 must decode to the whole folder, so no quote cut it short, and literal 2 to the exe
  // path below that folder.
  EXPECT_EQ(uninstall.literals[1].decoded, folder);
  EXPECT_TRUE(uninstall.literals[1].ps_rule_agrees);
  EXPECT_EQ(uninstall.literals[2].decoded, folder + "\\Calvex Desktop.exe");
  EXPECT_TRUE(uninstall.literals[2].ps_rule_agrees);
}

}  // namespace
}  // namespace calvex::setup_installer
