/*
 * Implements the installer's path rules on plain text. parse_windows_prefix recognises drive, UNC,
 * verbatim and device prefixes, and path_components builds prefix, root and name components on top
 * of it. is_under and is_machine_wide compare those component lists, and join_path builds text in
 * either style. Windows parsing is compiled on every host, so a POSIX build can judge Windows
 * paths too. path_from_text and path_text convert between UTF-8 text and std::filesystem::path.
 */
#include "setup_installer/path_rules.hpp"

#include <algorithm>

#include "platform/paths.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"

namespace calvex::setup_installer {
namespace {

using Kind = PathComponent::Kind;

// In a verbatim (\\?\) path only the backslash separates, so a slash belongs to the name; POSIX
// splits only on '/'.
bool is_separator(PathStyle style, char c, bool verbatim) {
  if (style == PathStyle::posix) return c == '/';
  return c == '\\' || (!verbatim && c == '/');
}

// ASCII only: bytes of UTF-8 multi-byte characters lie outside 'a'..'z' and pass unchanged.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the component at the start of `path`, up to the next separator.
std::size_t component_length(std::string_view path, bool verbatim) {
  // Verbatim components end only at a backslash; others end at either slash.
  const auto end = path.find_first_of(verbatim ? std::string_view("\\") : std::string_view("\\/"));
  return end == std::string_view::npos ? path.size() : end;
}

// A length of 0 means no prefix was recognised, and path_components then adds no prefix component.
struct Prefix {
  std::size_t length = 0;  // bytes of the path the prefix takes
  std::string text;        // drive letters upper-cased
  bool verbatim = false;
};

// \\server\share, \\?\UNC\server\share, \\?\C:, \\?\name, \\.\device and C:.
Prefix parse_windows_prefix(std::string_view path) {
  // The clamp keeps a computed end within the text: for "\\?\UNC\srv" (11 bytes) the end is 8+3 =
  // 11, so the whole text becomes the prefix.
  const auto taken = [&](std::size_t length, bool verbatim) {
    length = std::min(length, path.size());
    return Prefix{length, std::string(path.substr(0, length)), verbatim};
  };
  if (path.starts_with("\\\\?\\")) {
    const std::string_view rest = path.substr(4);
    if (rest.starts_with("UNC\\")) {
      const std::size_t server = component_length(rest.substr(4), true);
      // 8 is the length of the marker "\\?\" plus "UNC\".
      const std::size_t after_server = 8 + server;
      if (after_server >= path.size()) return taken(after_server, true);
      return taken(after_server + 1 + component_length(path.substr(after_server + 1), true), true);
    }
    if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
      // "\\?\c:\x" gives the six-byte prefix "\\?\C:"; the backslash after it is left to become
      // the root.
      return {6, std::string("\\\\?\\") + ascii_upper(rest[0]) + ":", true};
    }
    // Any other verbatim form takes its first backslash-delimited component after the four-byte
    // marker as the prefix.
    return taken(4 + component_length(rest, true), true);
  }
  // Device paths take one component after the marker and are not verbatim, so slashes keep
  // separating after it.
  if (path.starts_with("\\\\.\\") || path.starts_with("\\\\./")) {
    return taken(4 + component_length(path.substr(4), false), false);
  }
  if (path.starts_with("\\\\")) {
    const std::size_t server = component_length(path.substr(2), false);
    const std::size_t after_server = 2 + server;
    // A UNC prefix needs a non-empty server and share: "\\srv" and "\\\x" get none, and their
    // leading backslashes are then read as a root followed by names.
    if (server == 0 || after_server >= path.size()) return {};
    const std::size_t share = component_length(path.substr(after_server + 1), false);
    if (share == 0) return {};
    return taken(after_server + 1 + share, false);
  }
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    // Only drive and colon: "c:foo" gives prefix "C:" with no root, which makes the path
    // drive-relative.
    return {2, std::string(1, ascii_upper(path[0])) + ":", false};
  }
  return {};
}

}  // namespace

std::string join_path(PathStyle style, std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // With POSIX style a trailing backslash does not count, so "a\" joined with "b" gives "a\/b";
  // with Windows style "C:\Apps/" joined with "x.exe" gives "C:\Apps/x.exe".
  const bool ends_in_separator =
      !folder.empty() && (folder.back() == '/' || (style == PathStyle::windows && folder.back() == '\\'));
  if (!folder.empty() && !ends_in_separator) joined.push_back(style == PathStyle::windows ? '\\' : '/');
  joined.append(name);
  return joined;
}

std::string join_path(std::string_view folder, std::string_view name) {
  return join_path(native_path_style, folder, name);
}

PathStyle path_style_of(std::string_view folder) {
  // Windows builds return here without parsing; on other hosts a recognised prefix or any
  // backslash marks Windows text.
  if constexpr (native_path_style == PathStyle::windows) return PathStyle::windows;
  const bool windows = parse_windows_prefix(folder).length > 0 || folder.find('\\') != std::string_view::npos;
  return windows ? PathStyle::windows : PathStyle::posix;
}

std::vector<PathComponent> path_components(PathStyle style, std::string_view path) {
  std::vector<PathComponent> components;
  bool verbatim = false;
  if (style == PathStyle::windows) {
    const Prefix prefix = parse_windows_prefix(path);
    if (prefix.length > 0) {
      components.push_back({Kind::prefix, prefix.text});
      path.remove_prefix(prefix.length);
      verbatim = prefix.verbatim;
    }
  }
  const bool has_prefix = !components.empty();
  if (!path.empty() && is_separator(style, path.front(), verbatim)) {
    components.push_back({Kind::root, style == PathStyle::windows ? "\\" : "/"});
    path.remove_prefix(1);
  }
  // A leading "." is kept only in a path with no prefix and no root: ".\a" gives current and "a",
  // while "C:.\a" gives "C:" and "a".
  const bool relative = components.empty();
  bool first = true;
  // Runs at least once; empty names from repeated or trailing separators are dropped, so
  // "C:\Program Files\" gives "C:", "\" and "Program Files".
  while (true) {
    std::size_t end = 0;
    while (end < path.size() && !is_separator(style, path[end], verbatim)) ++end;
    const std::string_view name = path.substr(0, end);
    if (name == "." && first && relative && !has_prefix) {
      components.push_back({Kind::current, "."});
    } else if (name == "..") {
      // ".." stays as its own component and is never merged with the name before it, so "a\..\b"
      // and "b" differ.
      components.push_back({Kind::parent, ".."});
    } else if (!name.empty() && name != ".") {
      components.push_back({Kind::name, std::string(name)});
    }
    first = false;
    if (end >= path.size()) break;
    path.remove_prefix(end + 1);
  }
  return components;
}

bool is_under(PathStyle style, std::string_view folder, std::string_view base) {
  const auto folder_parts = path_components(style, folder);
  const auto base_parts = path_components(style, base);
  // A longer base cannot be a leading run of the folder's components; equal lists count as under.
  if (base_parts.size() > folder_parts.size()) return false;
  return std::equal(base_parts.begin(), base_parts.end(), folder_parts.begin());
}

bool is_machine_wide(PathStyle style, std::string_view folder, std::string_view program_files_base) {
  // A base without components would hold every folder.
  if (!path_components(style, program_files_base).empty() && is_under(style, folder, program_files_base)) {
    return true;
  }
  // This fallback matches only the backslash form, e.g. "D:\Program Files (x86)\App" on any drive,
  // but not "/program files".
  return platform::ascii_lowercase(folder).find("\\program files") != std::string::npos;
}

bool is_machine_wide(std::string_view folder) {
  return is_machine_wide(native_path_style, folder, program_files_base());
}

std::string program_files_base() {
  // A variable that is set but blank names no folder: joined with "Calvex" it would give a
  // folder relative to wherever the program was started.
  if (const auto base = platform::program_files_env()) {
    std::string text = path_text(*base);
    if (!platform::trim_unicode_whitespace(text).empty()) return text;
  }
  // Used when ProgramFiles is unset or holds only white space.
  return "C:\\Program Files";
}

std::filesystem::path path_from_text(std::string_view text) {
  // Reinterpreting the bytes as char8_t makes std::filesystem decode them as UTF-8 rather than in
  // the narrow system encoding.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_text(const std::filesystem::path& path) { return platform::path_display(path); }

}  // namespace calvex::setup_installer
