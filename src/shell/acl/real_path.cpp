/*
 * Resolves a path one component at a time, keeping a queue of names still to walk. An existing
 * entry that is not a link extends `real`. A link puts its target's components at the front of the
 * queue, restarting from the root when the target is absolute. The first missing entry switches to
 * collecting plain names, which are appended at the end.
 */
#include "shell/acl/real_path.hpp"

#include <deque>
#include <system_error>
#include <vector>

namespace calvex::shell {
namespace fs = std::filesystem;

std::optional<fs::path> resolve_real_path(const fs::path& path) {
  if (path.empty() || !path.is_absolute() || path.native().size() > max_request_path_bytes) {
    return std::nullopt;
  }
  const fs::path relative = path.relative_path();
  // A deque, so that a link target's components can be put in front of the names still waiting.
  std::deque<fs::path> rest(relative.begin(), relative.end());
  fs::path real = path.root_path();  // every component so far exists and is no link
  bool real_is_folder = true;
  std::vector<fs::path> missing;
  int links = 0;

  while (!rest.empty()) {
    fs::path name = std::move(rest.front());
    rest.pop_front();
    if (name.empty()) continue;  // a trailing separator
    if (name == "." || name == "..") {
      // "missing/.." and "file.txt/.." are both refused, since neither has a folder to step up
      // from.
      if (!missing.empty() || !real_is_folder) return std::nullopt;
      if (name == "..") real = real.parent_path();  // the root's parent is the root
      continue;
    }
    if (!missing.empty()) {
      missing.push_back(std::move(name));
      continue;
    }

    fs::path next = real / name;
    std::error_code ec;
    const auto status = fs::symlink_status(next, ec);
    // The missing case is tested before ec, so a missing entry starts the missing tail instead of
    // failing.
    if (status.type() == fs::file_type::not_found) {
      missing.push_back(std::move(name));
      continue;
    }
    if (ec) return std::nullopt;
    if (status.type() != fs::file_type::symlink) {
      real = std::move(next);
      real_is_folder = status.type() == fs::file_type::directory;
      continue;
    }

    // Counted across the whole walk, so the 41st link followed fails, whether it is a loop or a
    // long chain.
    if (++links > max_followed_links) return std::nullopt;
    const fs::path target = fs::read_symlink(next, ec);
    if (ec || target.empty() || target.native().size() > max_request_path_bytes) return std::nullopt;
    // A relative target is walked from `real`, the link's own folder, because `real` was not
    // advanced to `next`.
    if (target.is_absolute()) real = target.root_path();
    const fs::path parts = target.relative_path();
    rest.insert(rest.begin(), parts.begin(), parts.end());
  }

  for (auto& name : missing) real /= name;
  return real;
}

}  // namespace calvex::shell
