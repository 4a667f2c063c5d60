#pragma once
// The file-system plugin (`plugin:fs|...`): reads inside the scope the call
// runs with (the application folders; the deny list wins). A path from a page
// is outside input: it is resolved the way the operating system would open it
// (shell/acl/real_path.hpp), the scope judges that real path, and the command
// opens exactly that path, following no link on the way, and checks the opened
// file's place again (scoped_open.hpp). So neither "..", nor a link, nor a link
// swapped in after the check can lead out. Outside the scope, or not
// resolvable: "forbidden path: <path>". The web view's own data is denied
// whole (webview_data.hpp).
//
//   exists                    {path} -> bool
//   read_dir                  {path} -> [{name, isDirectory, isFile, isSymlink}] (links not followed)
//   read_file                 {path} -> number[] (the bytes)
//   read_text_file            {path} -> string (UTF-8; invalid bytes become U+FFFD)
//   read_text_file_lines      {path} -> rid
//   read_text_file_lines_next {rid}  -> [line, false], then [null, true] at the end
//   mkdir                     {path, options?: {recursive?}} -> null
//
// File work runs on the blocking-task pool.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "shell/plugins/fs/folders.hpp"
#include "shell/core/plugin_registry.hpp"

namespace calvex::shell {

struct FsOptions {
  // The folders of the base-folder variables; unset: this machine's, for the
  // application's identifier.
  BaseFolderResolver folders;
  std::uintmax_t max_file_bytes = 32u << 20;
  std::size_t max_dir_entries = 1u << 16;  // a longer listing is an error, not a huge reply
};

std::unique_ptr<Plugin> make_fs_plugin(FsOptions options = {});

}  // namespace calvex::shell
