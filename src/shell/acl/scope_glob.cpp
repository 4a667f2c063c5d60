#include "shell/acl/scope_glob.hpp"

#include <vector>

namespace calvex::shell {

bool scope_glob_match(std::string_view pattern, std::string_view text, char separator) {
  // Set of pattern positions reachable after consuming a prefix of text.
  const std::size_t n = pattern.size();
  std::vector<char> current(n + 1, 0), next(n + 1, 0);
  auto star_len = [&](std::size_t p) -> std::size_t {
    if (p >= n || pattern[p] != '*') return 0;
    return p + 1 < n && pattern[p + 1] == '*' ? 2 : 1;
  };
  // A star may match the empty run: close the set over skipping stars.
  auto close = [&](std::vector<char>& set) {
    for (std::size_t p = 0; p <= n; ++p) {
      if (set[p] && star_len(p)) set[p + star_len(p)] = 1;
    }
  };
  current[0] = 1;
  close(current);
  for (char c : text) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t p = 0; p < n; ++p) {
      if (!current[p]) continue;
      if (std::size_t len = star_len(p)) {
        const bool crosses = len == 2 || separator == '\0';
        if (crosses || c != separator) next[p] = any = true;  // star consumes c
      } else if (pattern[p] == '?' ? c != separator || separator == '\0' : pattern[p] == c) {
        next[p + 1] = any = true;
      }
    }
    if (!any) return false;
    close(next);
    current.swap(next);
  }
  return current[n] != 0;
}

}  // namespace calvex::shell
