// What installer-scripts/install.ps1 does, read from its parse tree: the registry hive per
// kind of install, the values it writes (names, order, types, conditions), the shortcut
// folders, the version file, the result line, and the quote doubling of uninstall.ps1,
// applied to hostile folder names by the script's own rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/text.hpp"
#include "pwsh_syntax/pwsh_check.hpp"
#include "test_support.hpp"

namespace calvex::setup_installer {
namespace {

using test::PwshAssignment;
using test::PwshCommand;
using test::PwshContext;

// Reads the script's raw bytes from the path fixed at build time in CALVEX_INSTALL_SCRIPT, and
// every helper below parses them again, so each test sees the file exactly as delivered.
std::string install_script() { return test::read_bytes(CALVEX_INSTALL_SCRIPT); }

// A context is the list of conditions and blocks that a parsed item sits in, and an entry starting
// with "function:" means the item lies inside a function body.
bool in_function(const PwshContext& context) {
  return std::any_of(context.begin(), context.end(), [](const auto& c) { return c.starts_with("function:"); });
}

// The script's own top-level commands (not those of its function) named `name`.
std::vector<PwshCommand> top_commands(std::string_view name) {
  std::vector<PwshCommand> found;
  // Commands come in document order, so callers may rely on the order of the returned vector.
  for (auto& command : test::commands(install_script())) {
    if (command.name == name && !in_function(command.context)) found.push_back(std::move(command));
  }
  return found;
}

// Matches the exact variable text, dollar sign included (such as "$keyPath"), and keeps every
// match in document order.
std::vector<PwshAssignment> assignments_to(std::string_view variable) {
  std::vector<PwshAssignment> found;
  for (auto& assignment : test::assignments(install_script())) {
    if (assignment.variable == variable) found.push_back(std::move(assignment));
  }
  return found;
}

// variable -> value for each context in which it is assigned.
std::map<PwshContext, std::string> values_of(std::string_view variable) {
  std::map<PwshContext, std::string> values;
  // Keying by context turns one assignment under "$MachineWide" and one under "!$MachineWide" into
  // two entries, while a second assignment in the same context overwrites the first.
  for (const auto& assignment : assignments_to(variable)) values[assignment.context] = assignment.value;
  return values;
}

// Both expected $keyPath values are this path with a hive prefix and single quotes around it, e.g.
// 'HKLM:\Software\...\Calvex Desktop'.
constexpr std::string_view uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calvex Desktop";

// The map comparison also fails if $keyPath is assigned in any third context.
TEST(InstallScriptBehaviour, UninstallKeyBelowHklmForMachineWideElseHkcu) {
  EXPECT_EQ(values_of("$keyPath"),
            (std::map<PwshContext, std::string>{{{"$MachineWide"}, "'HKLM:\\" + std::string(uninstall_key) + "'"},
                                                {{"!$MachineWide"}, "'HKCU:\\" + std::string(uninstall_key) + "'"}}));
  // Replaced as a whole before any value is written.
  const auto new_item = top_commands("New-Item");
  // An empty context means the single New-Item sits outside every if, try and other block, so it
  // runs on every install.
  ASSERT_EQ(new_item.size(), 1u);
  EXPECT_EQ(new_item[0].argument("-Path"), "$keyPath");
  EXPECT_TRUE(new_item[0].has("-Force"));
  EXPECT_TRUE(new_item[0].context.empty());
}

// One registry write as read from a Set-ItemProperty or New-ItemProperty call; each field holds
// the argument text as written in the script, so 'DisplayName' keeps its single quotes.
struct RegistryValue {
  std::string name;
  std::string type;  // "" for the provider's default string type
  std::string value;
  PwshContext context;
  bool operator==(const RegistryValue&) const = default;
};

// Lets gtest print readable values when two vectors differ; the context entries follow "when", and
// an unconditional write has none.
std::ostream& operator<<(std::ostream& out, const RegistryValue& v) {
  out << v.name << " [" << v.type << "] = " << v.value << " when";
  for (const auto& c : v.context) out << " " << c;
  return out;
}

TEST(InstallScriptBehaviour, RegistryValuesInOrderWithTheirTypesAndConditions) {
  std::vector<RegistryValue> written;
  // Walks all commands, function bodies included, so a registry write placed inside a function
  // would still appear and break the expected list.
  for (const auto& command : test::commands(install_script())) {
    if (command.name != "Set-ItemProperty" && command.name != "New-ItemProperty") continue;
    // Every write must name the key through -LiteralPath $keyPath, and none may use -Type, because
    // the value kind is read only from -PropertyType.
    EXPECT_EQ(command.argument("-LiteralPath"), "$keyPath") << command.name;
    EXPECT_FALSE(command.has("-Type")) << command.name;
    // A missing -Name or -Value becomes "?", so the gap shows up in the printed vector instead of
    // passing unnoticed.
    written.push_back({command.argument("-Name").value_or("?"), command.argument("-PropertyType").value_or(""),
                       command.argument("-Value").value_or("?"), command.context});
  }
  // The vector comparison checks names, kinds and conditions position by position, so the order of
  // the writes matters; ModifyPath is expected only under $setupCopyExists and EstimatedSize only
  // inside a try block.
  const std::vector<RegistryValue> expected{
      {"'DisplayName'", "", "'Calvex Desktop'", {}},
      {"'Publisher'", "", "'Calvex'", {}},
      {"'DisplayVersion'", "", "$Version", {}},
      {"'InstallLocation'", "", "$InstallDir", {}},
      {"'DisplayIcon'", "", "\"$DestExe,0\"", {}},
      {"'UninstallString'", "", "$uninstallString", {}},
      {"'QuietUninstallString'", "", "('\"' + $uninstallCmd + '\"')", {}},
      {"'NoModify'", "DWord", "0", {}},
      {"'NoRepair'", "DWord", "0", {}},
      {"'ModifyPath'", "", "('\"' + $setupCopy + '\" --maintain')", {"$setupCopyExists"}},
      {"'EstimatedSize'", "DWord", "$estimatedSize", {"try"}},
  };
  EXPECT_EQ(written, expected);

  // The setup copy counts when it exists at that moment; the uninstall command follows it.
  EXPECT_EQ(values_of("$setupCopy"),
            (std::map<PwshContext, std::string>{{{}, "Join-Path $InstallDir 'Calvex Desktop Setup.exe'"}}));
  EXPECT_EQ(values_of("$setupCopyExists"),
            (std::map<PwshContext, std::string>{{{}, "Test-Path -LiteralPath $setupCopy"}}));
  EXPECT_EQ(values_of("$uninstallString"),
            (std::map<PwshContext, std::string>{{{"$setupCopyExists"}, "'\"' + $setupCopy + '\" --uninstall'"},
                                                {{"!$setupCopyExists"}, "'\"' + $uninstallCmd + '\"'"}}));
  // The program size in KiB as an int: a 2,097,152-byte program gives 2048.
  EXPECT_EQ(values_of("$estimatedSize"),
            (std::map<PwshContext, std::string>{{{"try"}, "[int]((Get-Item -LiteralPath $DestExe).Length / 1024)"}}));
}

// Each folder variable is expected in exactly two contexts, its shortcut switch combined with
// either $MachineWide or !$MachineWide, so the Common* folders are chosen only on the machine-wide
// path.
TEST(InstallScriptBehaviour, ShortcutsGoToTheCommonFoldersOnlyForMachineWide) {
  EXPECT_EQ(values_of("$desktopFolder"),
            (std::map<PwshContext, std::string>{
                {{"$DesktopShortcut", "$MachineWide"}, "[Environment]::GetFolderPath('CommonDesktopDirectory')"},
                {{"$DesktopShortcut", "!$MachineWide"}, "[Environment]::GetFolderPath('Desktop')"}}));
  EXPECT_EQ(values_of("$startMenuRoot"),
            (std::map<PwshContext, std::string>{
                {{"$StartMenu", "$MachineWide"}, "[Environment]::GetFolderPath('CommonStartMenu')"},
                {{"$StartMenu", "!$MachineWide"}, "[Environment]::GetFolderPath('StartMenu')"}}));
  EXPECT_EQ(values_of("$programsFolder"),
            (std::map<PwshContext, std::string>{{{"$StartMenu"}, "Join-Path $startMenuRoot 'Programs\\Calvex'"}}));
  EXPECT_EQ(values_of("$uninstallLink"),
            (std::map<PwshContext, std::string>{
                {{"$StartMenu"}, "Join-Path $programsFolder 'Calvex Desktop deinstallieren.lnk'"}}));

  // One top-level call of New-CalvexShortcut; arguments stays empty when the call passes no
  // -Arguments, and that is what tells the two uninstall links apart.
  struct Shortcut {
    std::string link, target, work_dir;
    std::optional<std::string> arguments;
    PwshContext context;
    bool operator==(const Shortcut&) const = default;
  };
  std::vector<Shortcut> made;
  for (const auto& command : top_commands("New-CalvexShortcut")) {
    made.push_back({command.argument("-LinkPath").value_or("?"), command.argument("-Target").value_or("?"),
                    command.argument("-WorkDir").value_or("?"), command.argument("-Arguments"), command.context});
  }
  // The uninstall link targets the setup copy with '--uninstall' when that copy exists, and
  // otherwise $uninstallCmd with no arguments; both depend on $StartMenu.
  const std::vector<Shortcut> expected{
      {"(Join-Path $desktopFolder 'Calvex Desktop.lnk')", "$DestExe", "$InstallDir", std::nullopt, {"$DesktopShortcut"}},
      {"(Join-Path $programsFolder 'Calvex Desktop.lnk')", "$DestExe", "$InstallDir", std::nullopt, {"$StartMenu"}},
      {"$uninstallLink", "$setupCopy", "$InstallDir", "'--uninstall'", {"$StartMenu", "$setupCopyExists"}},
      {"$uninstallLink", "$uninstallCmd", "$InstallDir", std::nullopt, {"$StartMenu", "!$setupCopyExists"}},
  };
  // Checking the count first keeps the indexed loop in range, and the loop then reports which
  // shortcut differs.
  ASSERT_EQ(made.size(), expected.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_TRUE(made[i] == expected[i]) << "shortcut " << i << ": " << made[i].link << " -> " << made[i].target;
  }
}

// Among the top-level Set-Content calls, the one aimed at $versionFile must write $Version.Trim()
// as ASCII with -NoNewline, outside any condition.
TEST(InstallScriptBehaviour, VersionFileHoldsTheTrimmedVersionWithoutALineBreak) {
  EXPECT_EQ(values_of("$versionFile"), (std::map<PwshContext, std::string>{{{}, "Join-Path $InstallDir 'version.txt'"}}));
  const auto writes = top_commands("Set-Content");
  const auto version = std::find_if(writes.begin(), writes.end(),
                                    [](const PwshCommand& c) { return c.argument("-LiteralPath") == "$versionFile"; });
  ASSERT_NE(version, writes.end());
  EXPECT_EQ(version->argument("-Value"), "$Version.Trim()");
  EXPECT_EQ(version->argument("-Encoding"), "ASCII");
  EXPECT_TRUE(version->has("-NoNewline"));
  EXPECT_TRUE(version->context.empty());
}

TEST(InstallScriptBehaviour, ResultLineIsTheLastCommandAndNamesProgramFolderVersionInThatOrder) {
  const auto all = test::commands(install_script());
  ASSERT_FALSE(all.empty());
  // In document order; the last outside every block is the script's last act.
  const auto last = std::find_if(all.rbegin(), all.rend(), [](const PwshCommand& c) { return c.context.empty(); });
  ASSERT_NE(last, all.rend());
  EXPECT_EQ(last->name, "Write-Output");
  // The output must be a single double-quoted expandable element, so the caller gets one line
  // OK|exe|folder|version with the values in this order.
  ASSERT_EQ(last->elements.size(), 1u);
  EXPECT_EQ(last->elements[0].text, "\"OK|$DestExe|$InstallDir|$Version\"");
}

// Code points of UTF-8 text, and back.
std::u32string code_points(std::string_view text) {
  // The input must be well-formed UTF-8.
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone: below 0x80 it is one byte, below 0xE0 two, below
    // 0xF0 three, and otherwise four.
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // 0x7F >> n keeps the 5, 4 or 3 payload bits of the lead byte for n = 2, 3, 4. Example: 0xC3
    // 0xA9 gives 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    // Each continuation byte adds its low six bits.
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// The inverse of code_points, built on platform::append_utf8; it is used to pass the hex digits to
// stoul and to turn rewritten text back into bytes.
std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t cp : text) platform::append_utf8(out, cp);
  return out;
}

// The script's -replace as .NET runs it, for the one shape it may have: a pattern "([class])"
// of characters, \uXXXX escapes and ranges, and a replacement of literal text and $1.
struct QuoteRule {
  // The code points that the pattern's character class matches; apply rewrites only these.
  std::set<char32_t> quote_characters;
  // The replacement as written in the script, where "$1" stands for the matched character.
  std::string replacement;

  static std::optional<QuoteRule> read(const test::PwshReplace& op) {
    const std::u32string pattern = code_points(op.pattern);
    if (!pattern.starts_with(U"([") || !pattern.ends_with(U"])")) return std::nullopt;
    // Drops the leading "([" and the trailing "])", leaving only the class body.
    const std::u32string body = pattern.substr(2, pattern.size() - 4);
    std::vector<char32_t> items;
    std::vector<bool> range_after;
    for (std::size_t i = 0; i < body.size();) {
      // A dash between two items marks the item before it as the start of a range; a leading dash
      // (no items yet) or a trailing dash (nothing after it) falls through and counts as a literal
      // character.
      if (body[i] == U'-' && !items.empty() && i + 1 < body.size()) {
        range_after.back() = true;
        ++i;
        continue;
      }
      if (body[i] == U'\\') {
        if (i + 5 >= body.size() || body[i + 1] != U'u') return std::nullopt;
        items.push_back(static_cast<char32_t>(std::stoul(utf8(body.substr(i + 2, 4)), nullptr, 16)));
        i += 6;
      } else if (body[i] == U']' || body[i] == U'[' || body[i] == U'^') {
        return std::nullopt;
      } else {
        items.push_back(body[i++]);
      }
      // range_after stays parallel to items, one flag per item, so the dash branch can set the
      // flag of the last item.
      range_after.push_back(false);
    }
    QuoteRule rule;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // A range flag on the last item has no end point, so that item is inserted alone.
      if (range_after[i] && i + 1 < items.size()) {
        for (char32_t c = items[i]; c <= items[i + 1]; ++c) rule.quote_characters.insert(c);
        ++i;
      } else {
        rule.quote_characters.insert(items[i]);
      }
    }
    rule.replacement = op.replacement;
    return rule;
  }

  // Characters outside the set are copied unchanged, and each matched character becomes the
  // replacement with "$1" expanded to it, so "$1$1" turns it's into it''s.
  std::string apply(std::string_view value) const {
    std::u32string out;
    for (const char32_t c : code_points(value)) {
      if (!quote_characters.contains(c)) {
        out.push_back(c);
        continue;
      }
      const std::u32string replacement = code_points(this->replacement);
      for (std::size_t i = 0; i < replacement.size(); ++i) {
        // Only "$1" is recognised; any other dollar text is copied literally.
        if (replacement[i] == U'$' && i + 1 < replacement.size() && replacement[i + 1] == U'1') {
          out.push_back(c);
          ++i;
        } else {
          out.push_back(replacement[i]);
        }
      }
    }
    return utf8(out);
  }
};

// Reads each -replace into a rule keyed by its subject and checks that both rules double the same
// five quote characters. It then writes uninstall.ps1 for hostile folder names and parses the
// result.
TEST(InstallScriptBehaviour, UninstallScriptValuesAreDoubledByTheScriptsOwnRule) {
  const std::string text = install_script();
  std::map<std::string, QuoteRule> rules;
  for (const auto& op : test::replace_operations(text)) {
    // The pattern must be an expandable string and the replacement verbatim, so PowerShell itself
    // leaves '$1$1' alone for -replace to use.
    ASSERT_TRUE(op.pattern_is_expandable && op.replacement_is_verbatim) << op.subject;
    const auto rule = QuoteRule::read(op);
    ASSERT_TRUE(rule) << "a pattern of another shape: " << op.pattern;
    rules.emplace(op.subject, *rule);
  }
  // Two distinct subjects must exist, because the rules.at("$InstallDir") and rules.at("$DestExe")
  // lookups below rely on them.
  ASSERT_EQ(rules.size(), 2u);
  for (const auto& [subject, rule] : rules) {
    EXPECT_EQ(rule.quote_characters, (std::set<char32_t>{U'\'', 0x2018, 0x2019, 0x201A, 0x201B})) << subject;
  }
  EXPECT_EQ(values_of("$quotedInstallDir"),
            (std::map<PwshContext, std::string>{
                {{}, "\"'\" + ($InstallDir -replace \"(['\\u2018-\\u201B])\", '$1$1') + \"'\""}}));
  EXPECT_EQ(values_of("$quotedDestExe"),
            (std::map<PwshContext, std::string>{
                {{}, "\"'\" + ($DestExe -replace \"(['\\u2018-\\u201B])\", '$1$1') + \"'\""}}));

  // uninstall.ps1 as the script writes it (its lines through Set-Content, UTF-8), for folders
  // that hold every kind of single quote and what PowerShell would otherwise run.
  const auto writes = top_commands("Set-Content");
  const auto uninstall = std::find_if(writes.begin(), writes.end(),
                                      [](const PwshCommand& c) { return c.argument("-LiteralPath") == "$uninstallPs1"; });
  ASSERT_NE(uninstall, writes.end());
  EXPECT_EQ(uninstall->argument("-Value"), "$uninstallPs1Lines");
  EXPECT_EQ(uninstall->argument("-Encoding"), "UTF8");

  // The line literals of uninstall.ps1 lie between this array assignment and the first CRLF ")"
  // CRLF after it.
  const std::size_t begin = text.find("$uninstallPs1Lines = @(");
  const std::size_t end = text.find("\r\n)\r\n", begin);
  ASSERT_NE(begin, std::string::npos);
  const auto parse = test::parse_powershell(text);
  // Names with ASCII and typographic single quotes, quotes followed by a command, quotes that are
  // already doubled, subexpression and backtick text, and typographic double quotes around an at
  // sign.
  const std::vector<std::string> folders{
      "C:\\Users\\O'Brien\\Calvex",
      "C:\\a\xE2\x80\x98" "b\xE2\x80\x99" "c\xE2\x80\x9A" "d\xE2\x80\x9B" "e",
      "C:\\x'; Start-Process calc; '",
      "C:\\x\xE2\x80\x99; Start-Process calc; \xE2\x80\x99",
      "C:\\''\xE2\x80\x99\xE2\x80\x99",
      "C:\\$(calc) `n $env:TEMP",
      "C:\\Max Mustermann\\\xE2\x80\x9C@\xE2\x80\x9D",
  };
  for (const auto& folder : folders) {
    const std::string exe = folder + "\\Calvex Desktop.exe";
    std::string written;
    for (const auto& literal : parse.literals) {
      // Keeps only the literals that begin inside the array, in document order, which is the order
      // in which Set-Content writes the lines.
      if (literal.begin < begin || literal.begin > end) continue;
      std::string line = literal.decoded;
      // Each placeholder line gets its value doubled by the script's own rule and wrapped in
      // single quotes, matching the $quotedInstallDir and $quotedDestExe expressions checked
      // above.
      if (line == "$InstallDir = ") line += "'" + rules.at("$InstallDir").apply(folder) + "'";
      if (line == "$DestExe = ") line += "'" + rules.at("$DestExe").apply(exe) + "'";
      written += line + "\r\n";
    }
    // The rebuilt script must parse without error.
    const auto result = test::parse_powershell(written);
    ASSERT_FALSE(result.has_error) << result.error_context << "\n" << written;
    ASSERT_GE(result.literals.size(), 3u);
    // Literals 1 and 2 must decode to exactly the folder and the exe path, so no quote in the name
    // ended a literal early.
    EXPECT_EQ(result.literals[1].decoded, folder);
    EXPECT_TRUE(result.literals[1].ps_rule_agrees) << folder;
    EXPECT_EQ(result.literals[2].decoded, exe);
    EXPECT_TRUE(result.literals[2].ps_rule_agrees) << folder;
    EXPECT_EQ(result.expanded_parts, 0) << written;
  }
}

TEST(InstallScriptBehaviour, TheQuoteRuleReaderSeesAMissingCharacter) {
  // A rule that forgets U+201B leaves it single, and the written literal ends early.
  const auto rule = QuoteRule::read({"$InstallDir", "(['\\u2018-\\u201A])", "$1$1", true, true});
  ASSERT_TRUE(rule);
  const std::string folder = "C:\\a\xE2\x80\x9B; calc; \xE2\x80\x9B";
  const auto result = test::parse_powershell("$InstallDir = '" + rule->apply(folder) + "'\r\n");
  ASSERT_FALSE(result.literals.empty());
  // Either outcome, a disagreeing parse or decoded text that differs from the folder, shows that
  // the missing character was caught.
  EXPECT_FALSE(result.literals[0].ps_rule_agrees && result.literals[0].decoded == folder);
}

}  // namespace
}  // namespace calvex::setup_installer
