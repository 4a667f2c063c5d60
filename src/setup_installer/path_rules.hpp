#pragma once
// Path rules of the installer on text: joining a name to a folder, splitting a path into
// components, and the machine-wide test. Windows rules are available on every host so that
// they can be checked anywhere; `native_path_style` is what the running program uses.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::setup_installer {

enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle native_path_style = PathStyle::windows;
#else
inline constexpr PathStyle native_path_style = PathStyle::posix;
#endif

// One backslash (Windows) or slash (POSIX) between folder and name; none when the folder
// already ends in a separator or is empty.
std::string join_path(PathStyle style, std::string_view folder, std::string_view name);
std::string join_path(std::string_view folder, std::string_view name);

// The style a folder's text is written in: Windows on Windows; elsewhere Windows only for a
// text with a drive or UNC prefix or a backslash (a Program Files base taken from Windows).
PathStyle path_style_of(std::string_view folder);

// A component as the platform's path parser yields it: drive or UNC prefix (with the drive
// letter upper-cased), root, then the names. Repeated separators and "." inside the path are
// skipped; a leading "." of a relative path and ".." are kept.
struct PathComponent {
  enum class Kind { prefix, root, current, parent, name };
  Kind kind;
  std::string text;
  bool operator==(const PathComponent&) const = default;
};
std::vector<PathComponent> path_components(PathStyle style, std::string_view path);

// `folder` equals `base` or lies below it, compared component by component.
bool is_under(PathStyle style, std::string_view folder, std::string_view base);

// Under the Program Files base by components (a base without any never counts), or (Windows and POSIX alike) the ASCII-lower-
// cased text contains "\program files".
bool is_machine_wide(PathStyle style, std::string_view folder, std::string_view program_files_base);

// The running program's rule: native style, the base from ProgramFiles.
bool is_machine_wide(std::string_view folder);

// The Program Files base: ProgramFiles when set and not blank, else "C:\Program Files".
std::string program_files_base();

// Text to path and back: UTF-8 on both sides, invalid parts of a path as U+FFFD.
std::filesystem::path path_from_text(std::string_view text);
std::string path_text(const std::filesystem::path& path);

}  // namespace calvex::setup_installer
