#include "shell/context/security.hpp"

#include <algorithm>
#include <utility>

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

namespace {

// Not std::tolower: it follows the process's locale, which GTK sets to the user's, and a
// Turkish one lowers 'I' to a dotless i (and a Latin-1 one folds letters beyond ASCII).
constexpr unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

bool same_csp_word(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return ascii_lower(x) == ascii_lower(y); });
}

CspDirective* ContentSecurityPolicy::find(std::string_view name) {
  return const_cast<CspDirective*>(std::as_const(*this).find(name));
}

// The engine reads names without regard to case, and only the first directive
// of a name is in force.
const CspDirective* ContentSecurityPolicy::find(std::string_view name) const {
  auto it = std::ranges::find_if(directives, [name](const auto& d) { return same_csp_word(d.name, name); });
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
