/*
 * Removes a detected installation. It fills a PowerShell template, writes the script to a
 * temporary file and runs it, elevated when the installation is machine-wide. It then deletes the
 * file and judges the run. fill puts the values into the template's "{}" slots in order: the
 * folder and the executable as single-quoted literals, then the folder again through
 * here_string_value.
 */
#include "setup_installer/uninstall.hpp"

#include <initializer_list>

#include "setup_installer/detection.hpp"
#include "setup_installer/generated_script.hpp"
#include "setup_installer/path_rules.hpp"
#include "setup_installer/powershell.hpp"
#include "setup_installer/ps_quote.hpp"
#include "setup_installer/uninstall_template.hpp"

namespace calvex::setup_installer {
namespace {

// Fills the template's "{}" in order, scanning the template only, so that a value holding
// "{}" itself is never filled again.
std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  auto value = values.begin();
  while (true) {
    const auto slot = text.find("{}");
    // When the values run out, the remaining slots stay as literal "{}"; values beyond the last
    // slot are ignored.
    if (slot == std::string_view::npos || value == values.end()) break;
    filled.append(text.substr(0, slot));
    filled.append(*value++);
    text.remove_prefix(slot + 2);
  }
  filled.append(text);
  return filled;
}

}  // namespace

// Single quotes are doubled first; then CR and LF become `r and `n, and backtick and dollar each
// get a backtick in front, so "C:\a$b'c" becomes "C:\a`$b''c".
std::string here_string_value(std::string_view install_dir) {
  const std::string escaped = ps_escape(install_dir);
  std::string out;
  for (const char c : escaped) {
    if (c == '\r') {
      out += "`r";
    } else if (c == '\n') {
      out += "`n";
    } else {
      if (c == '`' || c == '$') out.push_back('`');
      out.push_back(c);
    }
  }
  return out;
}

std::string uninstall_script_text(std::string_view install_dir, std::string_view dest_exe) {
  return fill(uninstall_template, {ps_quote(install_dir), ps_quote(dest_exe), here_string_value(install_dir)});
}

std::expected<void, std::string> uninstall_app(const platform::Registry& registry) {
  const InstallState installed = detect_install(registry);
  if (!installed.installed) return std::unexpected("Calvex Desktop ist nicht installiert.");
  // The folder is needed both for the script and for the elevation decision.
  if (!installed.install_dir) return std::unexpected("Installationsordner unbekannt.");
  const std::string& install_dir = *installed.install_dir;
  // Without a recorded executable path, the name is joined to the folder in the native style.
  const std::string dest_exe = installed.exe_path.value_or(join_path(install_dir, app_exe_name));

  const auto script = generated_script_path("calvex-uninstall-");
  if (auto written = write_generated_script(script, uninstall_script_text(install_dir, dest_exe)); !written) {
    return std::unexpected("Temp-Uninstall: " + written.error());
  }
  // Either the folder's location or the machine-wide flag detected in the registry is enough to
  // elevate.
  const bool elevated = is_machine_wide(install_dir) || installed.machine_wide;
  RunResult run = elevated ? run_powershell_elevated(script) : run_powershell_file(script);
  // The script is deleted before the run is judged, so it is removed after success and after
  // failure alike; a failed deletion is not reported.
  remove_file_ignoring_errors(script);
  if (auto outcome = judge_run(std::move(run), "Deinstallation fehlgeschlagen: "); !outcome) {
    return std::unexpected(outcome.error());
  }
  return {};
}

std::expected<void, std::string> uninstall_app() { return uninstall_app(platform::system_registry()); }

}  // namespace calvex::setup_installer
