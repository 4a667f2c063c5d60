#include "pwsh_check.hpp"

#include <memory>

#include <tree_sitter/api.h>

extern "C" const TSLanguage* tree_sitter_powershell(void);

namespace calvex::setup_installer::test {
namespace {

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using Parser = std::unique_ptr<TSParser, ParserDeleter>;
using Tree = std::unique_ptr<TSTree, TreeDeleter>;

Tree parse_tree(std::string_view text) {
  const Parser parser(ts_parser_new());
  ts_parser_set_language(parser.get(), tree_sitter_powershell());
  return Tree(ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
}

std::string node_text(TSNode node, std::string_view text) {
  return std::string(text.substr(ts_node_start_byte(node), ts_node_end_byte(node) - ts_node_start_byte(node)));
}

template <typename Visit>
void walk(TSNode node, const Visit& visit) {
  if (!visit(node)) return;
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) walk(ts_node_child(node, i), visit);
}

// Length of a single-quote character at text[i] (' or U+2018..U+201B), or 0.
std::size_t single_quote_at(std::string_view text, std::size_t i) {
  if (i < text.size() && text[i] == '\'') return 1;
  if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80' &&
      static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
    return 3;
  }
  return 0;
}

// PowerShell's reading of the single-quoted literal starting at `begin`: its end and value.
std::optional<std::pair<std::size_t, std::string>> read_literal(std::string_view text, std::size_t begin) {
  std::size_t i = begin + single_quote_at(text, begin);
  if (i == begin) return std::nullopt;
  std::string value;
  while (i < text.size()) {
    if (const std::size_t q = single_quote_at(text, i)) {
      if (const std::size_t q2 = single_quote_at(text, i + q)) {
        value.append(text.substr(i + q, q2));
        i += q + q2;
        continue;
      }
      return std::make_pair(i + q, value);
    }
    value.push_back(text[i++]);
  }
  return std::nullopt;
}

// The body of @" ... "@: after the opening line break, before the closing one.
std::string here_string_body(std::string_view literal) {
  std::size_t begin = literal.find('\n');
  std::size_t end = literal.rfind('\n');
  if (begin == std::string_view::npos || end <= begin) return {};
  if (end > 0 && literal[end - 1] == '\r') --end;
  return std::string(literal.substr(begin + 1, end - begin - 1));
}

}  // namespace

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
  result.has_error = ts_node_has_error(root);
  walk(root, [&](TSNode node) {
    const std::string type = ts_node_type(node);
    if (ts_node_is_error(node) || ts_node_is_missing(node)) {
      if (result.error_context.empty()) {
        const std::size_t at = ts_node_start_byte(node);
        result.error_context = std::string(text.substr(at >= 40 ? at - 40 : 0, 80));
      }
    }
    if (!ts_node_is_named(node)) return true;
    result.shape += type + " ";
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
    if (type == "function_statement") return false;  // only the script's own block
    if (type != "script_parameter") return true;
    PwshParameter parameter;
    for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      const TSNode child = ts_node_named_child(node, i);
      const std::string child_type = ts_node_type(child);
      if (child_type == "attribute_list") parameter.attributes = node_text(child, text);
      if (child_type == "variable") parameter.name = node_text(child, text).substr(1);
      if (child_type == "script_parameter_default") {
        std::string value = node_text(child, text);
        const auto eq = value.find('=');
        value = value.substr(eq + 1);
        value.erase(0, value.find_first_not_of(' '));
        parameter.default_value = value;
      }
    }
    parameters.push_back(std::move(parameter));
    return false;
  });
  return parameters;
}

std::vector<std::string> function_names(std::string_view text) {
  const Tree tree = parse_tree(text);
  std::vector<std::string> names;
  walk(ts_tree_root_node(tree.get()), [&](TSNode node) {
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
      ranges.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node));
      return false;
    }
    return true;
  });
  return ranges;
}

}  // namespace calvex::setup_installer::test
