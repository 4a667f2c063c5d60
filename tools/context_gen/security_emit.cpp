/*
 * Checks the security section of the configuration and writes the assignments for the settings
 * this program acts on: the content security policy and the asset-policy switch. Every other
 * security key is accepted only at its inert default (absent, null, false, an empty list or the
 * "brownfield" pattern) and otherwise fails through not_implemented. All output goes into the
 * stream passed in by the caller as "c.app.security" statements.
 */
#include "security_emit.hpp"

#include <set>
#include <string>
#include <vector>

#include "cpp_text.hpp"

namespace calvex::tools {
namespace {

// Always throws, so callers can use it as the last step of a rejecting branch.
[[noreturn]] void not_implemented(const Where& where, const std::string& what, const std::string& accepted) {
  where.fail(what + " is not implemented by this program; only " + accepted + " is accepted");
}

// Treats an explicit null the same as a missing key.
bool absent_or_null(const json& object, std::string_view key) {
  return !object.contains(key) || object[std::string(key)].is_null();
}

// The policy text "name src src; name src" as its directives; the text must
// already be in that form so that the served header equals the configured one.
std::string emit_policy(const json& value, const Where& where) {
  // Directives are kept in order as name and sources, whichever of the two input forms is used.
  std::vector<std::pair<std::string, std::vector<std::string>>> directives;
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    std::size_t start = 0;
    // Splits on "; " only, so "default-src 'self'; img-src https:" gives default-src with 'self'
    // and img-src with https:; an empty text or a trailing "; " leaves an empty part and fails.
    while (start <= text.size()) {
      std::size_t end = text.find("; ", start);
      std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      std::vector<std::string> words;
      std::istringstream in(part);
      for (std::string word; in >> word;) words.push_back(word);
      if (words.empty()) where.fail("empty directive");
      directives.emplace_back(words[0], std::vector<std::string>(words.begin() + 1, words.end()));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    // Rebuilds the text from the parsed words, so double spaces or any other separator make joined
    // differ from text and are rejected.
    std::string joined;
    for (const auto& [name, sources] : directives) {
      if (!joined.empty()) joined += "; ";
      joined += name;
      for (const auto& s : sources) joined += " " + s;
    }
    if (joined != text) where.fail("policy text must separate directives by \"; \" and sources by one space, with no trailing semicolon");
  } else if (value.is_object()) {
    for (const auto& [name, sources] : value.items()) {
      // In map form a single string is one source, and a list gives several sources.
      std::vector<std::string> list = sources.is_string() ? std::vector<std::string>{sources.get<std::string>()}
                                                          : get_strings(sources, where.at(name));
      directives.emplace_back(name, std::move(list));
    }
  } else {
    where.fail("expected a policy text or a map of directives");
  }
  std::set<std::string> seen;
  std::string out = "ContentSecurityPolicy{{";
  for (std::size_t i = 0; i < directives.size(); ++i) {
    const auto& [name, sources] = directives[i];
    // A directive name may appear only once; the output lists directives in input order as
    // CspDirective{name, {sources}}.
    if (!seen.insert(name).second) where.fail("directive \"" + name + "\" appears twice");
    out += std::string(i ? ", " : "") + "CspDirective{" + cpp_string(name) + ", {";
    for (std::size_t j = 0; j < sources.size(); ++j) out += (j ? ", " : "") + cpp_string(sources[j]);
    out += "}}";
  }
  return out + "}}";
}

// A boolean is written as is; otherwise the value must be a list of strings, written as a
// std::vector<std::string>.
void emit_policy_switch(std::ostringstream& out, const json& value, const Where& where) {
  if (value.is_boolean()) {
    out << "  c.app.security.dangerous_disable_asset_csp_modification = " << (value.get<bool>() ? "true" : "false")
        << ";\n";
    return;
  }
  std::string list;
  for (const auto& d : get_strings(value, where)) list += (list.empty() ? "" : ", ") + cpp_string(d);
  out << "  c.app.security.dangerous_disable_asset_csp_modification = std::vector<std::string>{" << list << "};\n";
}

// The asset protocol stays off with an empty scope: a list, or allow/deny lists.
void check_asset_protocol(const json& protocol, const Where& where) {
  expect_keys(protocol, where, {"enable", "scope"});
  if (protocol.contains("enable") && get_bool(protocol["enable"], where.at("enable"))) {
    not_implemented(where.at("enable"), "the asset protocol", "false");
  }
  // With no scope there is nothing more to check once enable is not true.
  if (!protocol.contains("scope")) return;
  const json& scope = protocol["scope"];
  const Where at = where.at("scope");
  bool empty = true;
  // A list scope must be empty; any other value must be an object with only allow and deny, each
  // of which must be an empty list if present.
  if (scope.is_array()) {
    empty = get_strings(scope, at).empty();
  } else {
    expect_keys(scope, at, {"allow", "deny"});
    for (const char* side : {"allow", "deny"}) {
      if (scope.contains(side) && !get_strings(scope[side], at.at(side)).empty()) empty = false;
    }
  }
  if (!empty) not_implemented(at, "a scope of the asset protocol", "an empty scope");
}

}  // namespace

void emit_security(std::ostringstream& out, const json& security, const Where& where) {
  expect_keys(security, where, {"csp", "devCsp", "freezePrototype", "dangerousDisableAssetCspModification",
                                "assetProtocol", "pattern", "capabilities", "headers"});
  // csp is written only when present and not null.
  if (!absent_or_null(security, "csp")) {
    out << "  c.app.security.csp = " << emit_policy(security["csp"], where.at("csp")) << ";\n";
  }
  if (security.contains("dangerousDisableAssetCspModification")) {
    emit_policy_switch(out, security["dangerousDisableAssetCspModification"],
                       where.at("dangerousDisableAssetCspModification"));
  }

  // Settings the framework layer stores but does not act on: their defaults only.
  if (!absent_or_null(security, "devCsp")) {
    not_implemented(where.at("devCsp"), "a development policy (there are no development runs)", "null");
  }
  // freezePrototype must be a boolean, and only false is accepted.
  if (security.contains("freezePrototype") && get_bool(security["freezePrototype"], where.at("freezePrototype"))) {
    not_implemented(where.at("freezePrototype"), "freezing the pages' prototypes", "false");
  }
  if (security.contains("assetProtocol")) check_asset_protocol(security["assetProtocol"], where.at("assetProtocol"));
  if (security.contains("pattern")) {
    const json& pattern = security["pattern"];
    const Where at = where.at("pattern");
    // When present, pattern must have a string use equal to "brownfield" and no options key.
    expect_keys(pattern, at, {"use", "options"});
    const std::string use = get_string(require(pattern, at, "use"), at.at("use"));
    if (use != "brownfield") not_implemented(at.at("use"), "the pattern \"" + use + "\"", "\"brownfield\"");
    if (pattern.contains("options")) at.at("options").fail("brownfield takes no options");
  }
  // capabilities must be a list of strings, and only an empty list is accepted.
  if (security.contains("capabilities") && !get_strings(security["capabilities"], where.at("capabilities")).empty()) {
    not_implemented(where.at("capabilities"),
                    "naming capabilities in the configuration (window main's comes from config/capabilities)",
                    "an empty list");
  }
  // headers is accepted only when absent or null.
  if (!absent_or_null(security, "headers")) {
    not_implemented(where.at("headers"), "extra response headers", "null");
  }
}

}  // namespace calvex::tools
