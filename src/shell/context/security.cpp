#include "shell/context/security.hpp"

#include <algorithm>

namespace calvex::shell {

std::string ContentSecurityPolicy::to_string() const {
  std::string out;
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

CspDirective* ContentSecurityPolicy::find(std::string_view name) {
  auto it = std::ranges::find(directives, name, &CspDirective::name);
  return it == directives.end() ? nullptr : &*it;
}

const CspDirective* ContentSecurityPolicy::find(std::string_view name) const {
  auto it = std::ranges::find(directives, name, &CspDirective::name);
  return it == directives.end() ? nullptr : &*it;
}

bool SecuritySettings::may_modify(std::string_view directive) const {
  if (const bool* all_off = std::get_if<bool>(&dangerous_disable_asset_csp_modification)) {
    return !*all_off;
  }
  const auto& off = std::get<std::vector<std::string>>(dangerous_disable_asset_csp_modification);
  return std::ranges::find(off, directive) == off.end();
}

}  // namespace calvex::shell
