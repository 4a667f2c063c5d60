/*
 * Opens or creates a path that a scope check already resolved by walking its components from the
 * root, one openat at a time, following no link, so a link or moved folder appearing after the
 * check cannot redirect the open. Each step returns a folder descriptor that replaces the previous
 * one. The final descriptor's place is read back from /proc/self/fd and judged by the scope again.
 * Refusals come in two kinds: forbidden, for anything that leads out of the scope or meets a link,
 * and failed, carrying the system's error.
 */
#include "shell/plugins/fs/scoped_open.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace calvex::shell {
namespace fs = std::filesystem;
namespace {

std::unexpected<OpenRefusal> forbidden() { return std::unexpected(OpenRefusal{OpenRefusal::Kind::forbidden, {}}); }

std::unexpected<OpenRefusal> failed(int error) {
  // A link where the check saw none, or a link's place taken by one: a swap.
  if (error == ELOOP) return forbidden();
  return std::unexpected(OpenRefusal{OpenRefusal::Kind::failed, std::error_code(error, std::generic_category())});
}

// Splits an absolute path into its names without the root: "/home/u/a.txt" gives
// {"home","u","a.txt"} and "/" gives none; the empty part a trailing slash produces is dropped.
std::vector<std::string> names_of(const fs::path& real) {
  std::vector<std::string> names;
  for (const auto& part : real.relative_path()) {
    if (!part.empty()) names.push_back(part.string());
  }
  return names;
}

// One step down without following a link: O_PATH alone opens a link itself,
// which is then told apart by its type.
std::expected<UniqueFd, int> step(int folder, const std::string& name) {
  UniqueFd fd(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno);
  // fstat on an O_PATH descriptor describes the link itself; a link becomes ELOOP so failed()
  // reports it as forbidden, and any non-folder stops the walk with ENOTDIR.
  if (S_ISLNK(info.st_mode)) return std::unexpected(ELOOP);
  if (!S_ISDIR(info.st_mode)) return std::unexpected(ENOTDIR);
  return fd;
}

// A place the kernel cannot report counts as outside the scope.
bool still_in_scope(const PathScope& scope, int fd) {
  const auto now = opened_path(fd);
  return now && scope.is_allowed(*now);
}

}  // namespace

std::optional<fs::path> opened_path(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t size = ::readlink(link.c_str(), target.data(), target.size());
  // A reply that fills the whole buffer may be cut short, and a target not starting with '/' is no
  // place in the file tree; both yield nullopt.
  if (size <= 0 || static_cast<std::size_t>(size) >= target.size() || target[0] != '/') return std::nullopt;
  target.resize(static_cast<std::size_t>(size));
  return fs::path(target).lexically_normal();
}

std::expected<UniqueFd, OpenRefusal> open_checked(const PathScope& scope, const fs::path& real, int flags) {
  if (!real.is_absolute()) return forbidden();
  const auto names = names_of(real);
  UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return failed(errno);
  // Only "/" itself has no names; it is opened directly but still judged by the scope.
  if (names.empty()) {
    UniqueFd root(::open("/", flags | O_NOFOLLOW | O_CLOEXEC));
    if (!root) return failed(errno);
    if (!still_in_scope(scope, root.get())) return forbidden();
    return root;
  }
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    auto next = step(folder.get(), names[i]);
    if (!next) return failed(next.error());
    folder = std::move(*next);
  }
  // Every name but the last went through step(); the last is opened with the caller's flags, and
  // O_NOFOLLOW turns a link there into ELOOP, hence forbidden.
  UniqueFd file(::openat(folder.get(), names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return failed(errno);
  if (flags & O_PATH) {
    // O_PATH with O_NOFOLLOW opens a link instead of refusing it.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return failed(errno);
    if (S_ISLNK(info.st_mode)) return forbidden();
  }
  if (!still_in_scope(scope, file.get())) return forbidden();
  return file;
}

std::expected<void, OpenRefusal> make_folder_checked(const PathScope& scope, const fs::path& real,
                                                     bool recursive) {
  if (!real.is_absolute()) return forbidden();
  const auto names = names_of(real);
  // "/" always exists, so it is answered like an existing folder.
  if (names.empty()) return failed(EEXIST);
  UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return failed(errno);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    auto next = step(folder.get(), names[i]);
    if (last && !next && next.error() == ENOTDIR) return failed(EEXIST);  // a file by that name
    if (next) {
      // An existing final folder is an error only without recursive; with it, the call succeeds.
      if (last && !recursive) return failed(EEXIST);
      folder = std::move(*next);
      continue;
    }
    // Only a missing name is created; a missing parent without recursive keeps its ENOENT.
    if (next.error() != ENOENT || (!last && !recursive)) return failed(next.error());
    // Create only where the parent, as it is now, still lies where the check allowed.
    const auto parent = opened_path(folder.get());
    if (!parent || !scope.is_allowed(*parent / names[i])) return forbidden();
    // EEXIST is tolerated because the name may appear between step and mkdirat; the step that
    // follows still refuses it if it is a link or a file.
    if (::mkdirat(folder.get(), names[i].c_str(), 0777) != 0 && errno != EEXIST) return failed(errno);
    next = step(folder.get(), names[i]);
    if (!next) return failed(next.error());
    folder = std::move(*next);
  }
  return {};
}

}  // namespace calvex::shell
