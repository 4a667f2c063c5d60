#pragma once
// Security section of the configuration: the content-security policy and the
// switches around it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calvex::shell {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
  bool operator==(const CspDirective&) const = default;
};

// A policy kept as its directives, so completing it at serve time needs no
// parsing. to_string() gives the header form: "name src src; name src".
struct ContentSecurityPolicy {
  std::vector<CspDirective> directives;

  std::string to_string() const;
  // The directive in force of that name (names are matched without regard to case).
  CspDirective* find(std::string_view name);
  const CspDirective* find(std::string_view name) const;
  bool operator==(const ContentSecurityPolicy&) const = default;
};

// Directive names, keywords and scheme sources are ASCII case-insensitive.
bool same_csp_word(std::string_view a, std::string_view b);

// Either a flag for both directives, or the directive names whose completion
// with nonces and hashes is switched off.
using CspModificationSwitch = std::variant<bool, std::vector<std::string>>;

struct AssetProtocolSettings {
  bool enable = false;
  std::vector<std::string> scope_allow;
  std::vector<std::string> scope_deny;
  bool operator==(const AssetProtocolSettings&) const = default;
};

struct PatternBrownfield {
  bool operator==(const PatternBrownfield&) const = default;
};
struct PatternIsolation {
  std::string dir;
  bool operator==(const PatternIsolation&) const = default;
};
using PagePattern = std::variant<PatternBrownfield, PatternIsolation>;

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> csp;
  std::optional<ContentSecurityPolicy> dev_csp;
  bool freeze_prototype = false;
  CspModificationSwitch dangerous_disable_asset_csp_modification = false;
  AssetProtocolSettings asset_protocol;
  PagePattern pattern = PatternBrownfield{};
  std::vector<std::string> capabilities;
  std::optional<std::map<std::string, std::string>> headers;

  // Whether nonces and hashes may be added to `directive` (script-src, style-src).
  bool may_modify(std::string_view directive) const;
  bool operator==(const SecuritySettings&) const = default;
};

}  // namespace calvex::shell
