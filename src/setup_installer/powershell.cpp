/*
 * Builds the powershell command line and runs it through platform::run_captured, keeping the exit
 * code and both output streams. The three runners differ only in mode switch and operand: a script
 * file, an elevation wrapper around a script, or free command text. judge_run then turns a
 * RunResult into either the output or a German error with a prefix.
 */
#include "setup_installer/powershell.hpp"

#include "platform/paths.hpp"
#include "platform/process_run.hpp"
#include "platform/text.hpp"
#include "setup_installer/ps_quote.hpp"

namespace calvex::setup_installer {
namespace {

// Used when a run exited non-zero and left both output streams blank.
constexpr std::string_view uac_text = "UAC abgebrochen oder fehlende Admin-Rechte.";

RunResult run(std::string_view mode_switch, std::string operand) {
  const auto arguments = powershell_arguments(mode_switch, std::move(operand));
  auto output = platform::run_captured("powershell", arguments);
  // A start or wait failure has no exit code; judge_run passes this text on unchanged.
  if (!output) return std::unexpected("PowerShell fehlgeschlagen: " + output.error().text());
  return RunOutput{output->exit_code, std::move(output->std_out), std::move(output->std_err)};
}

}  // namespace

std::vector<std::string> powershell_arguments(std::string_view mode_switch, std::string operand) {
  return {"-NoProfile", "-WindowStyle", "Hidden",           "-ExecutionPolicy",
          "Bypass",     std::string(mode_switch), std::move(operand)};
}

std::string elevation_command(std::string_view script_path_text) {
  // The path is put in double quotes first and the whole is then quoted with ps_quote, so
  // "C:\Temp\it's\x.ps1" becomes '"C:\Temp\it''s\x.ps1"'.
  return "$p = Start-Process -FilePath powershell.exe -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
         "-ArgumentList '-NoProfile','-WindowStyle','Hidden','-ExecutionPolicy','Bypass','-File'," +
         ps_quote("\"" + std::string(script_path_text) + "\"") + "; if ($null -eq $p) { exit 1 }; exit $p.ExitCode";
}

RunResult run_powershell_file(const std::filesystem::path& script) {
  return run("-File", platform::path_display(script));
}

RunResult run_powershell_elevated(const std::filesystem::path& script) {
  return run("-Command", elevation_command(platform::path_display(script)));
}

RunResult run_powershell_command(std::string command_text) {
  return run("-Command", std::move(command_text));
}

std::string trimmed_output(std::string_view bytes) {
  return std::string(platform::trim_unicode_whitespace(platform::utf8_lossy(bytes)));
}

std::expected<RunOutput, std::string> judge_run(RunResult result, std::string_view failure_prefix) {
  if (!result) return std::unexpected(std::move(result.error()));
  // Exit code 0 counts as success even when standard error holds text.
  if (result->exit_code == 0) return std::move(*result);
  std::string detail = trimmed_output(result->std_err);
  if (detail.empty()) detail = trimmed_output(result->std_out);
  // Standard error is preferred over standard output; each stream counts as empty when it holds
  // only white space.
  if (detail.empty()) detail = uac_text;
  return std::unexpected(std::string(failure_prefix) + detail);
}

}  // namespace calvex::setup_installer
