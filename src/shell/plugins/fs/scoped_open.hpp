#pragma once
// Opens exactly the real path a scope check judged. The check resolves links
// ahead of time; between the check and the open a link could be swapped in
// anywhere on that path. So the open walks the real path component by
// component beneath the previous folder, following no link at all (a link met
// there was not there at the check), and then asks the kernel where the opened
// file now is and checks that place against the scope again (a folder on the
// way could have been moved).

#include <filesystem>
#include <system_error>

#include "platform/posix/unique_fd.hpp"
#include "shell/acl/path_scope.hpp"

namespace calvex::shell {

using platform::posix::UniqueFd;

struct OpenRefusal {
  enum class Kind {
    forbidden,  // led out of the scope: answered as a path outside it
    failed,     // the operating system's own error (missing, no access, ...)
  } kind;
  std::error_code error;
};

// Opens `real` (a result of PathScope::check) with `flags` (O_RDONLY,
// O_PATH, ... ; O_NOFOLLOW and O_CLOEXEC are added).
std::expected<UniqueFd, OpenRefusal> open_checked(const PathScope& scope, const std::filesystem::path& real,
                                                  int flags);

// Creates the folder `real` (a result of PathScope::check), and with
// `recursive` its missing parents, the same way: every folder is created
// beneath an opened parent whose place is checked first.
std::expected<void, OpenRefusal> make_folder_checked(const PathScope& scope, const std::filesystem::path& real,
                                                     bool recursive);

// Where the kernel says an open descriptor is now.
std::optional<std::filesystem::path> opened_path(int fd);

}  // namespace calvex::shell
