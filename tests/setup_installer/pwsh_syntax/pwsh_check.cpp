/*
 * Parses PowerShell text with the tree-sitter PowerShell grammar and pulls out facts for tests to
 * check: whether it parsed, its single-quoted literals re-read with PowerShell's own quote rule,
 * expanded here-string bodies, top-level parameters, function names, comment ranges, commands,
 * assignments and -replace operations. Each public function builds its own tree from the given
 * text through parse_tree and walks it depth-first, reading node text back by byte offset, so
 * every offset in a result indexes into that same text. walk stops descending wherever its visitor
 * returns false. walk_in_context also keeps a stack of enclosing if, else, try, catch and function
 * labels, pushed before each such child and popped after it.
 */
#include "pwsh_check.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <tuple>

#include <tree_sitter/api.h>

// The grammar's language entry point, declared with C linkage so it binds to the C symbol of that
// name.
extern "C" const TSLanguage* tree_sitter_powershell(void);

namespace calvex::setup_installer::test {
namespace {

// Deleters let unique_ptr release parsers and trees through tree-sitter's own free functions.
struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using Parser = std::unique_ptr<TSParser, ParserDeleter>;
using Tree = std::unique_ptr<TSTree, TreeDeleter>;

// A fresh parser is made for each call and deleted on return, while the returned Tree owns the
// parse result; passing nullptr as the old tree asks for a full parse, and the length is narrowed
// to tree-sitter's uint32_t offsets.
Tree parse_tree(std::string_view text) {
  const Parser parser(ts_parser_new());
  ts_parser_set_language(parser.get(), tree_sitter_powershell());
  return Tree(ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
}

// Node byte offsets index straight into text because the tree was parsed from this same buffer; a
// node spanning bytes 4 to 9 yields 5 characters.
std::string node_text(TSNode node, std::string_view text) {
  return std::string(text.substr(ts_node_start_byte(node), ts_node_end_byte(node) - ts_node_start_byte(node)));
}

// Pre-order walk: a false from visit skips only that node's children, not its siblings, and
// recursion depth follows tree depth.
template <typename Visit>
void walk(TSNode node, const Visit& visit) {
  if (!visit(node)) return;
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) walk(ts_node_child(node, i), visit);
}

// Length of a single-quote character at text[i] (' or U+2018..U+201B), or 0.
std::size_t single_quote_at(std::string_view text, std::size_t i) {
  if (i < text.size() && text[i] == '\'') return 1;
  // Checking i + 2 < size first makes sure all three bytes exist before they are read; lead bytes
  // E2 80 followed by 98 to 9B are the UTF-8 form of U+2018 to U+201B.
  if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80' &&
      static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
    return 3;
  }
  return 0;
}

// PowerShell's reading of the single-quoted literal starting at `begin`: its end and value.
std::optional<std::pair<std::size_t, std::string>> read_literal(std::string_view text, std::size_t begin) {
  // begin must sit on an opening quote, otherwise no literal is read. The returned position is one
  // past the closing quote. For 'O''B' starting at 0: O is kept, the pair at 2..3 adds one quote,
  // B is kept, and the quote at 5 ends it, giving (6, "O'B").
  std::size_t i = begin + single_quote_at(text, begin);
  if (i == begin) return std::nullopt;
  std::string value;
  while (i < text.size()) {
    if (const std::size_t q = single_quote_at(text, i)) {
      if (const std::size_t q2 = single_quote_at(text, i + q)) {
        // Only the second quote of a pair is kept, so '' gives ' and a doubled U+2019 gives one
        // U+2019; mixed pairs keep whichever came second.
        value.append(text.substr(i + q, q2));
        i += q + q2;
        continue;
      }
      return std::make_pair(i + q, value);
    }
    value.push_back(text[i++]);
  }
  // Text that ends before a closing quote counts as no literal.
  return std::nullopt;
}

// The body of @" ... "@: after the opening line break, before the closing one.
std::string here_string_body(std::string_view literal) {
  // The body runs from after the first line break to before the last one; with no break, or only
  // one, the result is empty.
  std::size_t begin = literal.find('\n');
  std::size_t end = literal.rfind('\n');
  if (begin == std::string_view::npos || end <= begin) return {};
  // Dropping a CR before the closing break handles CRLF; the opening line's CR already lies before
  // begin. For @" CR LF ab CR LF "@ the body is ab.
  if (end > 0 && literal[end - 1] == '\r') --end;
  return std::string(literal.substr(begin + 1, end - begin - 1));
}

}  // namespace

// Each backtick consumes exactly the next character: the listed letters become control characters,
// and any other character stands for itself, so `` gives a backtick and `$ gives $. A backtick as
// the very last character is copied unchanged, and `0 puts an embedded NUL into the string.
std::string expand_backticks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case '0': out.push_back('\0'); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'e': out.push_back('\x1B'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

PwshParse parse_powershell(std::string_view text) {
  const Tree tree = parse_tree(text);
  const TSNode root = ts_tree_root_node(tree.get());
  PwshParse result;
  // The root's error flag covers an error anywhere in the tree, not only the first one recorded
  // below.
  result.has_error = ts_node_has_error(root);
  walk(root, [&](TSNode node) {
    const std::string type = ts_node_type(node);
    // Only the first error or missing node is recorded: up to 40 bytes before it and 80 bytes in
    // all, with substr clamping at the end of the text.
    if (ts_node_is_error(node) || ts_node_is_missing(node)) {
      if (result.error_context.empty()) {
        const std::size_t at = ts_node_start_byte(node);
        result.error_context = std::string(text.substr(at >= 40 ? at - 40 : 0, 80));
      }
    }
    // Anonymous tokens are left out of shape but their children are still walked.
    if (!ts_node_is_named(node)) return true;
    result.shape += type + " ";
    // read_literal starts at the node's own start byte. ps_rule_agrees stays false when that
    // reading fails or ends at a different byte than the grammar. Returning false keeps anything
    // inside the literal out of shape.
    if (type == "verbatim_string_characters") {
      PwshLiteral literal;
      literal.begin = ts_node_start_byte(node);
      literal.end = ts_node_end_byte(node);
      if (const auto read = read_literal(text, literal.begin)) {
        literal.ps_rule_agrees = read->first == literal.end;
        literal.decoded = read->second;
      }
      result.literals.push_back(std::move(literal));
      return false;
    }
    if (type == "expandable_string_literal" || type == "expandable_here_string_literal") {
      // Named children of both expandable string kinds are counted. For here-strings the body is
      // also kept with backticks expanded, while variables stay as written.
      result.expanded_parts += static_cast<int>(ts_node_named_child_count(node));
      if (type == "expandable_here_string_literal") {
        result.here_strings.push_back(expand_backticks(here_string_body(node_text(node, text))));
      }
    }
    return true;
  });
  return result;
}

std::vector<PwshParameter> script_parameters(std::string_view text) {
  const Tree tree = parse_tree(text);
  std::vector<PwshParameter> parameters;
  walk(ts_tree_root_node(tree.get()), [&](TSNode node) {
    const std::string type = ts_node_type(node);
    // A false here stops the walk from entering functions, so their param blocks are never
    // collected.
    if (type == "function_statement") return false;  // only the script's own block
    if (type != "script_parameter") return true;
    PwshParameter parameter;
    for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      const TSNode child = ts_node_named_child(node, i);
      const std::string child_type = ts_node_type(child);
      if (child_type == "attribute_list") parameter.attributes = node_text(child, text);
      // substr(1) drops the leading $ of the variable text.
      if (child_type == "variable") parameter.name = node_text(child, text).substr(1);
      // The default is the text after the first '=', with leading spaces (not tabs) removed, so "=
      // 'x'" gives 'x'. If there is no '=', npos + 1 wraps to 0 and the whole text is kept. A
      // parameter with no default child keeps an empty optional.
      if (child_type == "script_parameter_default") {
        std::string value = node_text(child, text);
        const auto eq = value.find('=');
        value = value.substr(eq + 1);
        value.erase(0, value.find_first_not_of(' '));
        parameter.default_value = value;
      }
    }
    parameters.push_back(std::move(parameter));
    // Returning false means nothing inside a parameter is visited again.
    return false;
  });
  return parameters;
}

std::vector<std::string> function_names(std::string_view text) {
  const Tree tree = parse_tree(text);
  std::vector<std::string> names;
  walk(ts_tree_root_node(tree.get()), [&](TSNode node) {
    // The walk goes on inside function bodies, so nested function names are returned too, in
    // document order.
    if (std::string(ts_node_type(node)) != "function_statement") return true;
    for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      const TSNode child = ts_node_named_child(node, i);
      if (std::string(ts_node_type(child)) == "function_name") names.push_back(node_text(child, text));
    }
    return true;
  });
  return names;
}

std::vector<std::pair<std::size_t, std::size_t>> comment_ranges(std::string_view text) {
  const Tree tree = parse_tree(text);
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  walk(ts_tree_root_node(tree.get()), [&](TSNode node) {
    if (std::string(ts_node_type(node)) == "comment") {
      // Each range is [start, end) in bytes, and nodes inside a comment are not visited.
      ranges.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node));
      return false;
    }
    return true;
  });
  return ranges;
}

namespace {

std::string trimmed(std::string text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  // Text made only of whitespace trims to empty.
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Compares byte by byte through tolower on unsigned char values; strings of different lengths
// never match.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Converts the type to std::string so it can be compared with == against string literals.
std::string type_of(TSNode node) { return ts_node_type(node); }

// Calls `visit` for every node with the context around it (the script's own structure, so
// recursion on its depth is fine in a test).
void walk_in_context(TSNode node, std::string_view text, PwshContext& context,
                     const std::function<void(TSNode, const PwshContext&)>& visit) {
  // visit runs before any label for this node's children is pushed, so each node sees only what
  // encloses it.
  visit(node, context);
  const std::string type = type_of(node);
  std::string condition;
  if (type == "if_statement") {
    // 9 is the length of the field name "condition".
    const TSNode cond = ts_node_child_by_field_name(node, "condition", 9);
    if (!ts_node_is_null(cond)) condition = trimmed(node_text(cond, text));
  }
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    const TSNode child = ts_node_child(node, i);
    const std::string child_type = type_of(child);
    std::optional<std::string> pushed;
    // Every direct statement_block child of an if gets the trimmed condition as its label; an
    // else_clause gets the same condition with a leading "!".
    if (type == "if_statement" && child_type == "statement_block") pushed = condition;
    if (type == "if_statement" && child_type == "else_clause") pushed = "!" + condition;
    if (type == "try_statement" && child_type == "statement_block") pushed = "try";
    if (type == "try_statement" && child_type == "catch_clauses") pushed = "catch";
    // The function label is pushed only for the body, and only when a function_name child exists;
    // otherwise pushed stays empty.
    if (type == "function_statement" && child_type == "script_block") {
      for (uint32_t j = 0; j < ts_node_named_child_count(node); ++j) {
        const TSNode part = ts_node_named_child(node, j);
        if (type_of(part) == "function_name") pushed = "function:" + node_text(part, text);
      }
    }
    // Pushing and popping around each child keeps the stack balanced, so siblings never see each
    // other's labels.
    if (pushed) context.push_back(*pushed);
    walk_in_context(child, text, context, visit);
    if (pushed) context.pop_back();
  }
}

void walk_in_context(std::string_view text, const std::function<void(TSNode, const PwshContext&)>& visit) {
  // The tree lives only for this call, so the nodes handed to visit must not be kept after it
  // returns.
  const Tree tree = parse_tree(text);
  PwshContext context;
  walk_in_context(ts_tree_root_node(tree.get()), text, context, visit);
}

// The value of a string literal node: a single-quoted one decoded, an expandable one with its
// backticks expanded (variables stay as written).
std::pair<std::string, bool> string_value(TSNode node, std::string_view text) {
  const std::string source = node_text(node, text);
  // Double-quoted text drops its outer quotes and has its backticks expanded, marked true, so
  // "a`tb" gives a, tab, b. Otherwise the node is read as a single-quoted literal, and if that
  // fails the raw source is returned, marked false.
  if (source.size() >= 2 && source.front() == '"') return {expand_backticks(source.substr(1, source.size() - 2)), true};
  if (const auto read = read_literal(text, ts_node_start_byte(node))) return {read->second, false};
  return {source, false};
}

// String literal nodes below `node`, in order.
void string_literals(TSNode node, std::vector<TSNode>& found) {
  const std::string type = type_of(node);
  // The walk does not descend into a literal once it is found, so nested string nodes are not
  // listed twice.
  if (type == "verbatim_string_characters" || type == "expandable_string_literal") {
    found.push_back(node);
    return;
  }
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) string_literals(ts_node_child(node, i), found);
}

}  // namespace

std::optional<std::string> PwshCommand::argument(std::string_view parameter) const {
  // Returns the first parameter match that is directly followed by a non-parameter, as source text
  // with its quotes; for elements -Name 'X', argument("name") gives 'X'. A match followed by
  // another parameter is passed over.
  for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
    if (elements[i].parameter && same_ignoring_case(elements[i].text, parameter) && !elements[i + 1].parameter) {
      return elements[i + 1].text;
    }
  }
  return std::nullopt;
}

bool PwshCommand::has(std::string_view parameter) const {
  return std::any_of(elements.begin(), elements.end(),
                     [&](const PwshElement& e) { return e.parameter && same_ignoring_case(e.text, parameter); });
}

std::vector<PwshCommand> commands(std::string_view text) {
  std::vector<PwshCommand> found;
  walk_in_context(text, [&](TSNode node, const PwshContext& context) {
    if (type_of(node) != "command") return;
    PwshCommand command;
    command.context = context;
    // 12 and 16 are the lengths of "command_name" and "command_elements".
    const TSNode name = ts_node_child_by_field_name(node, "command_name", 12);
    if (!ts_node_is_null(name)) command.name = node_text(name, text);
    const TSNode elements = ts_node_child_by_field_name(node, "command_elements", 16);
    if (!ts_node_is_null(elements)) {
      // Children that come one after another with no separator or parameter between them merge
      // into one element running from the first child's start to the last child's end.
      std::optional<std::pair<std::size_t, std::size_t>> open;  // an argument being gathered
      const auto close = [&] {
        if (open) command.elements.push_back({false, std::string(text.substr(open->first, open->second - open->first))});
        open.reset();
      };
      for (uint32_t i = 0; i < ts_node_child_count(elements); ++i) {
        const TSNode part = ts_node_child(elements, i);
        const std::string type = type_of(part);
        if (type == "command_argument_sep") {
          close();
        } else if (type == "command_parameter") {
          close();
          command.elements.push_back({true, node_text(part, text)});
        } else if (open) {
          open->second = ts_node_end_byte(part);
        } else {
          open = std::make_pair(std::size_t{ts_node_start_byte(part)}, std::size_t{ts_node_end_byte(part)});
        }
      }
      // The final close records an argument still open at the end of the elements.
      close();
    }
    // A command without an elements field is still recorded, with no elements.
    found.push_back(std::move(command));
  });
  return found;
}

std::vector<PwshAssignment> assignments(std::string_view text) {
  std::vector<PwshAssignment> found;
  walk_in_context(text, [&](TSNode node, const PwshContext& context) {
    if (type_of(node) != "assignment_expression") return;
    PwshAssignment assignment;
    assignment.context = context;
    // 5 is the length of "value"; a missing value leaves the field empty.
    const TSNode value = ts_node_child_by_field_name(node, "value", 5);
    for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      const TSNode part = ts_node_named_child(node, i);
      if (type_of(part) == "left_assignment_expression") assignment.variable = trimmed(node_text(part, text));
    }
    if (!ts_node_is_null(value)) assignment.value = trimmed(node_text(value, text));
    found.push_back(std::move(assignment));
  });
  return found;
}

std::vector<PwshReplace> replace_operations(std::string_view text) {
  std::vector<PwshReplace> found;
  walk_in_context(text, [&](TSNode node, const PwshContext&) {
    if (type_of(node) != "comparison_expression") return;
    const uint32_t count = ts_node_named_child_count(node);
    // i runs from 1 to count - 2 so each operator has a named child on either side: the subject
    // before it and the pattern and replacement after it.
    for (uint32_t i = 1; i + 1 < count; ++i) {
      const TSNode op = ts_node_named_child(node, i);
      if (type_of(op) != "comparison_operator" || !same_ignoring_case(node_text(op, text), "-replace")) continue;
      PwshReplace replace;
      replace.subject = trimmed(node_text(ts_node_named_child(node, i - 1), text));
      std::vector<TSNode> literals;
      string_literals(ts_node_named_child(node, i + 1), literals);
      // The pattern and replacement are filled in only when exactly two string literals are found;
      // the entry is still recorded otherwise, with empty strings and false flags. For $s -replace
      // "a`$", 'b' the pattern is a$ (expandable) and the replacement is b (verbatim).
      if (literals.size() == 2) {
        std::tie(replace.pattern, replace.pattern_is_expandable) = string_value(literals[0], text);
        bool expandable = false;
        std::tie(replace.replacement, expandable) = string_value(literals[1], text);
        replace.replacement_is_verbatim = !expandable;
      }
      found.push_back(std::move(replace));
    }
  });
  return found;
}

}  // namespace calvex::setup_installer::test
