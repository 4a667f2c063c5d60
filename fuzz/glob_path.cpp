// Window-label globs and the file-system scope. A glob of escaped characters matches exactly
// its text; a path passes the scope only inside an allowed folder and never when a denied
// pattern matches it; `*` stays within one path component.
//
// Input: lines; the first is a label glob, "+pattern" / "-pattern" are path patterns
// ("$HOME/**"), any other line is both a label and a path.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "property.hpp"
#include "shell/acl/glob.hpp"
#include "shell/acl/path_scope.hpp"

using namespace calvex::shell;
using calvex::fuzz::holds;
namespace fs = std::filesystem;

namespace {

// Base folders that do not exist, so that nothing on this machine changes their meaning.
std::optional<fs::path> folder_of(std::string_view variable) {
  if (variable == "TEMP") return std::nullopt;
  return fs::path("/calvex-fuzz-none") / std::string(variable);
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) out += {'\\', c};
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = calvex::fuzz::lines_of(calvex::fuzz::as_text(data, size));
  if (lines.empty()) return 0;
  const auto glob = GlobPattern::compile(lines[0]);

  std::vector<std::string> allowed, denied, texts;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].starts_with('+')) {
      allowed.emplace_back(lines[i].substr(1));
    } else if (lines[i].starts_with('-')) {
      denied.emplace_back(lines[i].substr(1));
    } else {
      texts.emplace_back(lines[i]);
    }
  }
  std::vector<PathPattern> allowing, denying;
  for (const auto& text : allowed) {
    if (auto pattern = PathPattern::compile(text, folder_of)) allowing.push_back(std::move(*pattern));
  }
  for (const auto& text : denied) {
    if (auto pattern = PathPattern::compile(text, folder_of)) denying.push_back(std::move(*pattern));
  }
  std::vector<std::string> valid_allowed, valid_denied;
  for (const auto& p : allowing) valid_allowed.push_back(p.text());
  for (const auto& p : denying) valid_denied.push_back(p.text());
  const auto scope = PathScope::from(valid_allowed, valid_denied, folder_of);
  holds(scope.has_value(), "patterns that compile make a scope");

  for (const auto& text : texts) {
    if (glob) glob->matches(text);
    const auto literal = GlobPattern::compile(escaped(text));
    holds(literal && literal->matches(text) && !literal->matches(text + "x"),
          "an escaped glob matches exactly its text", text);

    const fs::path path = fs::path("/" + text).lexically_normal();
    const bool allowed_path = scope->is_allowed(path);
    const std::string generic = path.generic_string();
    if (allowed_path) {
      holds(generic.starts_with("/calvex-fuzz-none/"), "a path passes only inside a base folder", generic);
      holds(std::ranges::none_of(denying, [&](const PathPattern& p) { return p.matches(path); }),
            "a denied pattern always wins", generic);
    }
    for (const auto& pattern : allowing) {
      const std::string& p = pattern.text();
      if (!p.ends_with("/*") || p.find('*') != p.size() - 1 || !pattern.matches(path)) continue;
      const fs::path folder = folder_of(p.substr(1, p.size() - 3)).value();
      holds(path.parent_path() == folder, "`*` stays within one component", p + " ~ " + generic);
    }
  }
  return 0;
}
