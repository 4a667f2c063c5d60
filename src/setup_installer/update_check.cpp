/*
 * Works out the newest known version and whether an update is due. check_update starts from the
 * package version built into the setup program. version.json beside the running executable, and
 * then the answer from the address in CALVEX_DESKTOP_UPDATE_URL, may each replace it, and the
 * source that wins is recorded. The installed version comes from the install state and falls back
 * to the package version when none is recorded. The detect_and_check_update forms first read that
 * state from the registry, and the executable-path source is passed in so the manifest lookup can
 * be pointed elsewhere.
 */
#include "setup_installer/update_check.hpp"

#include "platform/env.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "setup_installer/detection.hpp"
#include "setup_installer/file_io.hpp"
#include "setup_installer/package_version.hpp"
#include "setup_installer/powershell.hpp"
#include "setup_installer/ps_quote.hpp"
#include "setup_installer/version.hpp"

namespace calvex::setup_installer {
namespace {

std::optional<std::string> manifest_version(const ExePathSource& current_exe) {
  const auto exe = current_exe();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  // The manifest is read only from the running executable's folder, capped at max_manifest_bytes;
  // a missing file, invalid UTF-8, a refused manifest or a blank version each give nullopt, and
  // that source is skipped.
  const auto text = read_file(exe->parent_path() / "version.json", max_manifest_bytes);
  if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
  const auto manifest = parse_version_manifest(*text);
  if (!manifest) return std::nullopt;
  const std::string_view version = platform::trim_unicode_whitespace(manifest->version);
  if (version.empty()) return std::nullopt;
  return std::string(version);
}

std::optional<std::string> remote_version() {
  const auto address = platform::env_text("CALVEX_DESKTOP_UPDATE_URL");
  if (!address || platform::trim_unicode_whitespace(*address).empty()) return std::nullopt;
  // The untrimmed value goes into the query: blanks around it stay inside the literal.
  const RunResult run = run_powershell_command(update_query_script(*address));
  // A failed start or a nonzero exit counts as no answer; the query swallows its own errors and
  // then prints nothing, so empty output is skipped as well.
  if (!run || run->exit_code != 0) return std::nullopt;
  std::string answer = trimmed_output(run->std_out);
  if (answer.empty()) return std::nullopt;
  return answer;
}

}  // namespace

std::string update_query_script(std::string_view address) {
  return "$ErrorActionPreference='Stop'; try { $r = Invoke-RestMethod -Uri " + ps_quote(address) +
         " -TimeoutSec 2; if ($r.version) { Write-Output $r.version } } catch { }";
}

UpdateInfo check_update(const InstallState& installed, const ExePathSource& current_exe) {
  UpdateInfo info;
  // current is the recorded installed version, or the package version when the install state holds
  // none.
  info.current = installed.version.value_or(std::string(PACKAGE_VERSION));
  info.available = std::string(PACKAGE_VERSION);
  info.source = "package";
  // A later source replaces an earlier one only when strictly newer.
  if (auto local = manifest_version(current_exe); local && version_newer(*local, info.available)) {
    info.available = std::move(*local);
    info.source = "local-manifest";
  }
  if (auto remote = remote_version(); remote && version_newer(*remote, info.available)) {
    info.available = std::move(*remote);
    info.source = "remote";
  }
  // Only an existing install can be due, and the comparison is strict: "2.1" available against
  // "2.1.0" installed compares equal and gives no update.
  info.update_available = installed.installed && version_newer(info.available, info.current);
  return info;
}

UpdateInfo check_update(const InstallState& installed) { return check_update(installed, platform::current_exe); }

UpdateInfo detect_and_check_update(const platform::Registry& registry, const ExePathSource& current_exe) {
  return check_update(detect_install(registry), current_exe);
}

UpdateInfo detect_and_check_update() {
  return detect_and_check_update(platform::system_registry(), platform::current_exe);
}

}  // namespace calvex::setup_installer
