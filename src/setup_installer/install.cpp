/*
 * Installs the program. provide() supplies the program file and install.ps1, either found on disk
 * or written from the carried payload into a per-process temporary folder. launcher_text builds a
 * one-line PowerShell command with every value quoted. install_app writes that line to a temporary
 * script, runs it (elevated for a machine-wide folder), removes the launcher and any unpacked
 * payload whatever happened, judges the run and then checks that the program file arrived.
 * Failures come back as German text for the page.
 */
#include "setup_installer/install.hpp"

#include <chrono>
#include <thread>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"
#include "setup_installer/detection.hpp"
#include "setup_installer/file_io.hpp"
#include "setup_installer/generated_script.hpp"
#include "setup_installer/package_version.hpp"
#include "setup_installer/path_rules.hpp"
#include "setup_installer/powershell.hpp"
#include "setup_installer/ps_quote.hpp"

namespace calvex::setup_installer {
namespace {

namespace fs = std::filesystem;

struct InstallFiles {
  fs::path payload;
  fs::path script;
  // Set only when the files were written to the temporary folder; files found on disk are never
  // removed.
  std::optional<fs::path> payload_folder;  // setup build: removed after the run
};

std::expected<InstallFiles, std::string> provide(const DiskSearch& search) {
  // The payload is looked for before the script, and the first one missing supplies the error.
  auto payload = find_payload(search);
  if (!payload) return std::unexpected(payload.error());
  auto script = find_install_script(search);
  if (!script) return std::unexpected(script.error());
  return InstallFiles{*payload, *script, std::nullopt};
}

std::expected<InstallFiles, std::string> provide(const CarriedPayload& carried) {
  const fs::path folder =
      platform::temp_dir() / ("calvex-setup-payload-" + std::to_string(platform::process_id()));
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("Temp-Ordner: " + error.message());
  InstallFiles files{folder / path_from_text(app_exe_name), folder / "install.ps1", folder};
  if (auto written = write_file(files.payload, carried.exe); !written) {
    return std::unexpected("Payload schreiben: " + written.error());
  }
  if (auto written = write_file(files.script, carried.script); !written) {
    return std::unexpected("install.ps1 schreiben: " + written.error());
  }
  return files;
}

}  // namespace

std::string launcher_text(const LauncherValues& values) {
  // Every value passes through ps_quote, and 'Stop' turns any error in install.ps1 into a
  // terminating one. Each switch is appended only when true: with a setup path and a desktop
  // shortcut the line ends in "-SetupExe '…' -DesktopShortcut".
  std::string text = "$ErrorActionPreference='Stop'; & " + ps_quote(values.script) +
                     " -Payload " + ps_quote(values.payload) + " -InstallDir " + ps_quote(values.install_dir) +
                     " -DestExe " + ps_quote(values.dest_exe) + " -Version " + ps_quote(values.version);
  if (values.setup_exe) text += " -SetupExe " + ps_quote(*values.setup_exe);
  if (values.desktop_shortcut) text += " -DesktopShortcut";
  if (values.start_menu) text += " -StartMenu";
  if (values.machine_wide) text += " -MachineWide";
  // $? is false when the script call failed, which becomes exit code 1 for the run's result to
  // show.
  text += "; if (-not $?) { exit 1 }; exit 0";
  return text;
}

std::optional<std::string> setup_exe_value(const ExePathSource& current_exe) {
  const auto exe = current_exe();
  // No path, or a path without a file name, means no setup value.
  if (!exe || !exe->has_filename()) return std::nullopt;
  const std::string name = path_text(exe->filename());
  // A name that needed replacement characters is not exact text.
  if (path_from_text(name) != exe->filename()) return std::nullopt;
  const std::string lower = platform::ascii_lowercase(name);
  // "Calvex Desktop Setup.exe" contains "setup" and gives the full path; "Calvex Desktop.exe"
  // matches neither rule and gives nullopt.
  if (lower.find("setup") == std::string::npos && lower != "calvex-desktop.exe") return std::nullopt;
  return path_text(*exe);
}

std::expected<InstallResult, std::string> install_app(const PayloadSource& source, const ExePathSource& current_exe,
                                                      InstallOptions options) {
  const std::string install_dir(platform::trim_unicode_whitespace(options.install_dir));
  // A folder of only white space is rejected before any file is written.
  if (install_dir.empty()) return std::unexpected("Installationsordner fehlt.");

  // std::visit calls the provide overload for whichever alternative the variant holds.
  auto files = std::visit([](const auto& s) { return provide(s); }, source);
  if (!files) return std::unexpected(files.error());

  const std::string dest_exe = join_path(install_dir, app_exe_name);
  // This one decision drives both elevation and the -MachineWide switch.
  const bool machine_wide = is_machine_wide(install_dir);
  const LauncherValues values{path_text(files->script),
                              path_text(files->payload),
                              install_dir,
                              dest_exe,
                              std::string(PACKAGE_VERSION),
                              setup_exe_value(current_exe),
                              options.desktop_shortcut,
                              options.start_menu,
                              machine_wide};

  const fs::path launcher = generated_script_path("calvex-install-");
  // Starts as an error; both branches below replace it.
  RunResult run = std::unexpected(std::string());
  if (auto written = write_generated_script(launcher, launcher_text(values)); !written) {
    run = std::unexpected("Launcher: " + written.error());
  } else {
    run = machine_wide ? run_powershell_elevated(launcher) : run_powershell_file(launcher);
  }
  // Whatever the run gave: the launcher and the unpacked payload go.
  remove_file_ignoring_errors(launcher);
  if (files->payload_folder) remove_folder_ignoring_errors(*files->payload_folder);

  auto outcome = judge_run(std::move(run), "Installation fehlgeschlagen: ");
  if (!outcome) return std::unexpected(outcome.error());

  const fs::path target = path_from_text(dest_exe);
  if (!platform::is_file(target)) {
    // One more check after 400 ms before the run is called incomplete; the error then quotes the
    // script's output, or "(leer)" when there was none.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (!platform::is_file(target)) {
      std::string output = trimmed_output(outcome->std_out);
      if (output.empty()) output = "(leer)";
      return std::unexpected("Installation unvollständig: " + dest_exe + " fehlt. Ausgabe: " + output);
    }
  }
  return InstallResult{dest_exe, install_dir};
}

std::expected<InstallResult, std::string> install_app(const ResourceDirSource& resource_dir, bool desktop_shortcut,
                                                      bool start_menu, std::string install_dir) {
  InstallOptions options{desktop_shortcut, start_menu, std::move(install_dir)};
  // A registered payload means the setup build, which writes what it carries; otherwise the disk
  // is searched from the resource folder, the executable and the development build folder.
  if (const auto carried = carried_payload()) {
    return install_app(PayloadSource(*carried), platform::current_exe, std::move(options));
  }
  return install_app(PayloadSource(DiskSearch{resource_dir, platform::current_exe, dev_build_dir()}),
                     platform::current_exe, std::move(options));
}

}  // namespace calvex::setup_installer
