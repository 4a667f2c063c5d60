/*
 * Finds the two files an install needs, the application executable and install.ps1, by checking a
 * fixed list of candidate paths in three places in turn: the platform resource folder, the running
 * program's folder and a development folder compiled into the build. DiskSearch supplies these
 * places as callables and a path, so a search can run against any of them. Each search returns the
 * first candidate that exists, or a German message. The payload search also passes over a
 * candidate that is the running program itself, judged by same_path.
 */
#include "setup_installer/install_sources.hpp"

#include "platform/fs.hpp"
#include "setup_installer/path_rules.hpp"

#ifndef CALVEX_DEV_BUILD_DIR
#error "CALVEX_DEV_BUILD_DIR must name the development source folder"
#endif

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;

// Returned only after all three places came up empty.
constexpr std::string_view payload_missing =
    "App-Datei „Calvex Desktop.exe“ nicht gefunden. Bitte Setup.exe und Calvex Desktop.exe im selben "
    "Ordner lassen.";
constexpr std::string_view script_missing = "Installationsskript fehlt (install.ps1 neben Setup.exe).";

// Tries the candidates in the given order and returns the first that platform::is_file accepts;
// with no match the result is nullopt.
std::optional<fs::path> first_file(std::initializer_list<fs::path> candidates) {
  for (const auto& candidate : candidates) {
    if (platform::is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

// The #error above stops the build when CALVEX_DEV_BUILD_DIR is undefined; its text is read as
// UTF-8.
fs::path dev_build_dir() { return path_from_text(CALVEX_DEV_BUILD_DIR); }

bool same_path(const fs::path& a, const fs::path& b) {
  // Compares split components, so on Windows "c:\a\.\b" and "C:/a//b" match; name case is not
  // folded and ".." is not resolved, so "C:\A" and "C:\a" differ.
  return path_components(native_path_style, path_text(a)) == path_components(native_path_style, path_text(b));
}

std::expected<fs::path, std::string> find_payload(const DiskSearch& search) {
  if (const auto resources = search.resource_dir()) {
    if (auto found = first_file({*resources / "installer-payload" / "calvex-desktop.exe",
                                 *resources / "calvex-desktop.exe"})) {
      return *found;
    }
  }
  // Only needed once the resource folder has nothing, so only then can it fail the search.
  const auto exe = search.current_exe();
  // A current_exe failure ends this search with its own error text, and the development folder is
  // not tried.
  if (!exe) return std::unexpected(exe.error().text());
  if (!exe->has_parent_path()) return std::unexpected("Kein Programmverzeichnis.");
  const fs::path folder = exe->parent_path();
  for (const fs::path& candidate : {folder / "Calvex Desktop.exe", folder / "installer-payload/calvex-desktop.exe"}) {
    // Comparing against the running program keeps the search from returning the program that is
    // doing the searching.
    if (platform::is_file(candidate) && !same_path(candidate, *exe)) return candidate;
  }
  // The second candidate is a "release" folder next to the development folder, reached through
  // "..".
  if (auto found = first_file({search.dev_build_dir / "installer-payload" / "calvex-desktop.exe",
                               search.dev_build_dir / ".." / "release" / "Calvex Desktop.exe"})) {
    return *found;
  }
  return std::unexpected(std::string(payload_missing));
}

std::expected<fs::path, std::string> find_install_script(const DiskSearch& search) {
  if (const auto resources = search.resource_dir()) {
    if (auto found = first_file({*resources / "installer-scripts" / "install.ps1", *resources / "install.ps1"})) {
      return *found;
    }
  }
  // Unlike find_payload, a missing or parentless program path does not stop this search; it goes
  // on to the development folder.
  if (const auto exe = search.current_exe(); exe && exe->has_parent_path()) {
    const fs::path folder = exe->parent_path();
    if (auto found = first_file({folder / "install.ps1", folder / "installer-scripts" / "install.ps1"})) {
      return *found;
    }
  }
  if (auto found = first_file({search.dev_build_dir / "installer-scripts" / "install.ps1"})) return *found;
  return std::unexpected(std::string(script_missing));
}

}  // namespace calvex::setup_installer
