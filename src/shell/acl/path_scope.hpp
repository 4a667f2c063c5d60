#pragma once
// File-system scope: path patterns that begin with a base-folder variable
// ("$APPDATA/**"). A path passes when an allowed pattern matches it and no
// denied pattern does: the deny list wins.
//
// Patterns: `*` any run of characters within one path component, `**` any run
// across components, `?` one character other than '/'. "$APPDATA" alone is the
// folder itself; "$APPDATA/*" the entries directly inside; "$APPDATA/**" all below.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/authority.hpp"

namespace calvex::shell {

// Maps a variable name without '$' ("APPDATA", "HOME") to its folder; nullopt
// when the folder is unknown on this machine (patterns using it match nothing).
using BaseFolderResolver = std::function<std::optional<std::filesystem::path>(std::string_view)>;

// The 24 variable names in byte order: APPCACHE, APPCONFIG, ... VIDEO.
const std::vector<std::string_view>& base_folder_variables();

class PathPattern {
 public:
  // Substitutes the leading variable; an unknown variable name is an error.
  // A known variable whose folder is unresolved yields a pattern that matches nothing.
  static std::expected<PathPattern, std::string> compile(std::string_view pattern,
                                                         const BaseFolderResolver& folders);

  // `path` must be absolute and lexically normal (see normalise_request_path).
  bool matches(const std::filesystem::path& path) const;
  const std::string& text() const { return text_; }

 private:
  PathPattern() = default;
  std::string text_;
  std::optional<std::string> folder_;  // resolved base folder; nullopt: matches nothing
  std::string rest_;                   // the pattern after the variable ("", "/*", "/**")
};

// The real path a requested path leads to (see resolve_real_path); an error,
// "forbidden path: <path>", for a path that cannot be resolved.
std::expected<std::filesystem::path, std::string> normalise_request_path(
    const std::filesystem::path& path);

class PathScope {
 public:
  static std::expected<PathScope, std::string> from(const CommandScope& scope,
                                                   const BaseFolderResolver& folders);
  static std::expected<PathScope, std::string> from(const std::vector<std::string>& allowed,
                                                   const std::vector<std::string>& denied,
                                                   const BaseFolderResolver& folders);

  // For an already normalised path.
  bool is_allowed(const std::filesystem::path& normalised) const;

  // Resolves and checks; the result is the real path that was judged, the one
  // to open (without following links). The error is "forbidden path: <path>".
  std::expected<std::filesystem::path, std::string> check(const std::filesystem::path& path) const;

 private:
  std::vector<PathPattern> allowed_;
  std::vector<PathPattern> denied_;
};

}  // namespace calvex::shell
