#pragma once
// Running generated PowerShell scripts, in the user's rights or elevated, and the rule that
// turns a finished run into success or a German error text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::setup_installer {

// What the `powershell` process left: its exit code and its raw output bytes.
struct RunOutput {
  std::uint32_t exit_code = 0;
  std::string std_out;
  std::string std_err;
};

// The run output, or "PowerShell fehlgeschlagen: …" when it could not be started or waited for.
using RunResult = std::expected<RunOutput, std::string>;

// The arguments of every run: -NoProfile -WindowStyle Hidden -ExecutionPolicy Bypass, then
// the mode switch and its operand.
std::vector<std::string> powershell_arguments(std::string_view mode_switch, std::string operand);

// The -Command text that elevates: the unelevated PowerShell starts an elevated one on the
// script, waits for it and ends with its exit code (1 when no process came back).
// Start-Process joins -ArgumentList with blanks and quotes nothing, so the script path is
// handed over in double quotes (which no Windows path contains): a blank in the user's
// profile folder must not split it.
std::string elevation_command(std::string_view script_path_text);

RunResult run_powershell_file(const std::filesystem::path& script);
RunResult run_powershell_elevated(const std::filesystem::path& script);
RunResult run_powershell_command(std::string command_text);

// The outcome rule shared by install and uninstall. A runner error passes unchanged; exit
// code 0 gives the output back; any other code gives `failure_prefix` followed by the
// trimmed standard error, else the trimmed standard output, else the UAC text.
std::expected<RunOutput, std::string> judge_run(RunResult result, std::string_view failure_prefix);

// Output bytes as UTF-8 text (invalid sequences as U+FFFD), trimmed of Unicode white space.
std::string trimmed_output(std::string_view bytes);

}  // namespace calvex::setup_installer
