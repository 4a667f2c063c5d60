#pragma once
// PowerShell syntax check for the tests, on the tree-sitter PowerShell grammar.
// The grammar does not take U+2018..U+201B as quote characters, so every single-quoted
// literal it finds is also read with PowerShell's own rule (any of ' U+2018 U+2019 U+201A
// U+201B ends a literal, two in a row stand for one) and must end in the same place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::setup_installer::test {

struct PwshLiteral {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string decoded;          // by PowerShell's rule
  bool ps_rule_agrees = false;  // PowerShell's rule ends the literal where the grammar does
};

struct PwshParse {
  bool has_error = false;
  std::string error_context;               // text around the first error
  std::string shape;                       // named node types in document order, no text
  std::vector<PwshLiteral> literals;       // single-quoted literals in order
  std::vector<std::string> here_strings;   // bodies of expandable here-strings, expanded
  int expanded_parts = 0;                  // variables and sub-expressions inside expandable strings
};

PwshParse parse_powershell(std::string_view text);

struct PwshParameter {
  std::string name;        // without $
  std::string attributes;  // e.g. "[Parameter(Mandatory = $true)][string]"
  std::optional<std::string> default_value;
};

// The parameters of the script's top-level param block.
std::vector<PwshParameter> script_parameters(std::string_view text);

// Names of the functions the script defines.
std::vector<std::string> function_names(std::string_view text);

// Byte ranges of the comments.
std::vector<std::pair<std::size_t, std::size_t>> comment_ranges(std::string_view text);

// What encloses a statement, outermost first: the condition of an if for its block, "!" and
// the condition for its else block, "try", "catch", and "function:<name>" for a function body.
using PwshContext = std::vector<std::string>;

struct PwshElement {
  bool parameter = false;  // -Name
  std::string text;        // source text; an argument made of several nodes is one element
};

// A command (a pipeline element such as Set-ItemProperty -Name 'X'), in document order.
struct PwshCommand {
  std::string name;
  std::vector<PwshElement> elements;
  PwshContext context;
  // The argument after `parameter` (compared ignoring case), when there is one.
  std::optional<std::string> argument(std::string_view parameter) const;
  bool has(std::string_view parameter) const;
};
std::vector<PwshCommand> commands(std::string_view text);

// `$variable = value`, in document order; both as source text.
struct PwshAssignment {
  std::string variable;
  std::string value;
  PwshContext context;
};
std::vector<PwshAssignment> assignments(std::string_view text);

// `subject -replace pattern, replacement`: the pattern as the expandable string gives it to
// the regular expression, the replacement as its single-quoted literal decodes.
struct PwshReplace {
  std::string subject;
  std::string pattern;
  std::string replacement;
  bool pattern_is_expandable = false;
  bool replacement_is_verbatim = false;
};
std::vector<PwshReplace> replace_operations(std::string_view text);

// Expands the escapes of an expandable string the way PowerShell does (`x -> x, `n -> LF, ...).
std::string expand_backticks(std::string_view text);

}  // namespace calvex::setup_installer::test
