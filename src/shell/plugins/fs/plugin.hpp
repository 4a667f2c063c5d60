#pragma once
// The file-system plugin (`plugin:fs|...`): reads inside the scope the call
// runs with (the application folders; the deny list wins). A path from a page
// is outside input: it is made absolute, normal and link-free before the
// scope sees it, and the command then works on that resolved path, so ".."
// or a link cannot lead out. Outside the scope: "forbidden path: <path>".
//
//   exists                    {path} -> bool
//   read_dir                  {path} -> [{name, isDirectory, isFile, isSymlink}]
//   read_file                 {path} -> number[] (the bytes)
//   read_text_file            {path} -> string (UTF-8; invalid bytes become U+FFFD)
//   read_text_file_lines      {path} -> rid
//   read_text_file_lines_next {rid}  -> [line, false], then [null, true] at the end
//   mkdir                     {path, options?: {recursive?}} -> null
//
// File work runs on the blocking-task pool.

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
};

std::unique_ptr<Plugin> make_fs_plugin(FsOptions options = {});

}  // namespace calvex::shell
