/*
 * Builds file-system scopes from patterns that begin with a base-folder variable, and judges
 * requested paths against them. compile checks the variable name and refuses dot segments, then
 * turns the variable into the folder's real path through the caller's resolver, keeping that
 * folder text apart from the glob tail that follows it. check first resolves a request to its real
 * path with normalise_request_path, then is_allowed refuses it when any denied pattern matches and
 * passes it only when an allowed pattern matches too. A pattern whose folder cannot be resolved
 * still compiles but matches nothing.
 */
#include "shell/acl/path_scope.hpp"

#include <algorithm>
#include <system_error>

#include "shell/acl/real_path.hpp"
#include "shell/acl/scope_glob.hpp"

namespace calvex::shell {
namespace fs = std::filesystem;
namespace {

// Generic form without a trailing separator (except for the root itself).
std::string comparable(const fs::path& path) {
  // Example: "/home/u/docs/" becomes "/home/u/docs", while "/" stays "/" because the loop stops at
  // one character; folders and requests both go through this, so their texts line up for the
  // prefix test in matches.
  std::string text = path.lexically_normal().generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

const std::vector<std::string_view>& base_folder_variables() {
  static const std::vector<std::string_view> names = {
      "APPCACHE", "APPCONFIG", "APPDATA", "APPLOCALDATA", "APPLOG",   "AUDIO",
      "CACHE",    "CONFIG",    "DATA",    "DESKTOP",      "DOCUMENT", "DOWNLOAD",
      "EXE",      "FONT",      "HOME",    "LOCALDATA",    "LOG",      "PICTURE",
      "PUBLIC",   "RESOURCE",  "RUNTIME", "TEMP",         "TEMPLATE", "VIDEO"};
  return names;
}

std::expected<PathPattern, std::string> PathPattern::compile(std::string_view pattern,
                                                             const BaseFolderResolver& folders) {
  auto fail = [&](std::string_view why) {
    return std::unexpected("invalid path pattern \"" + std::string(pattern) + "\": " +
                           std::string(why));
  };
  if (!pattern.starts_with('$')) return fail("must begin with a base-folder variable");
  const auto slash = pattern.find('/');
  const std::string_view variable = pattern.substr(1, slash == std::string_view::npos ? slash : slash - 1);
  const auto& known = base_folder_variables();
  if (std::ranges::find(known, variable) == known.end()) return fail("unknown base-folder variable");
  const std::string_view rest = slash == std::string_view::npos ? "" : pattern.substr(slash);
  if (rest.find("/..") != std::string_view::npos || rest.find("/./") != std::string_view::npos) {
    return fail("dot segments are not allowed");
  }

  PathPattern compiled;
  compiled.text_ = pattern;
  // Both an empty resolver and a relative or unknown folder leave folder_ unset, so the pattern
  // compiles but never matches.
  if (auto folder = folders ? folders(variable) : std::nullopt; folder && folder->is_absolute()) {
    // Requests are compared in their real form, so the folder is too.
    const fs::path real = resolve_real_path(*folder).value_or(*folder);
    // The folder's own characters are literal: escape nothing, compare them apart.
    compiled.folder_ = comparable(real);
    compiled.rest_ = std::string(rest);
  }
  return compiled;
}

bool PathPattern::matches(const fs::path& path) const {
  if (!folder_) return false;
  const std::string text = path.generic_string();
  if (!std::string_view(text).starts_with(*folder_)) return false;
  std::string_view tail = std::string_view(text).substr(folder_->size());
  // Example: folder "/" and path "/etc/x" leave the tail "etc/x", which is matched as "/etc/x".
  if (*folder_ == "/" && !tail.empty()) {
    // Root folder: the tail lost its leading separator to the folder text.
    std::string with_slash = "/" + std::string(tail);
    return scope_glob_match(rest_, with_slash, '/');
  }
  return scope_glob_match(rest_, tail, '/');
}

std::expected<fs::path, std::string> normalise_request_path(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) {
    return std::unexpected("forbidden path: " + path.string());
  }
  auto resolved = resolve_real_path(path);
  if (!resolved) return std::unexpected("forbidden path: " + path.string());
  // Passing the result through comparable removes any trailing separator, so it has the same shape
  // as folder_.
  return fs::path(comparable(*resolved));
}

std::expected<PathScope, std::string> PathScope::from(const CommandScope& scope,
                                                      const BaseFolderResolver& folders) {
  return from(scope.allowed_strings("path"), scope.denied_strings("path"), folders);
}

std::expected<PathScope, std::string> PathScope::from(const std::vector<std::string>& allowed,
                                                      const std::vector<std::string>& denied,
                                                      const BaseFolderResolver& folders) {
  PathScope scope;
  // The first pattern that fails to compile makes the whole scope fail; no partial scope is
  // returned.
  for (const auto& text : allowed) {
    auto pattern = PathPattern::compile(text, folders);
    if (!pattern) return std::unexpected(pattern.error());
    scope.allowed_.push_back(std::move(*pattern));
  }
  for (const auto& text : denied) {
    auto pattern = PathPattern::compile(text, folders);
    if (!pattern) return std::unexpected(pattern.error());
    scope.denied_.push_back(std::move(*pattern));
  }
  return scope;
}

bool PathScope::is_allowed(const fs::path& normalised) const {
  auto matches = [&](const PathPattern& p) { return p.matches(normalised); };
  // The deny list is consulted first and wins; an empty allow list allows nothing.
  return !std::ranges::any_of(denied_, matches) && std::ranges::any_of(allowed_, matches);
}

std::expected<fs::path, std::string> PathScope::check(const fs::path& path) const {
  auto normalised = normalise_request_path(path);
  if (!normalised) return std::unexpected(normalised.error());
  if (!is_allowed(*normalised)) return std::unexpected("forbidden path: " + path.string());
  return normalised;
}

}  // namespace calvex::shell
