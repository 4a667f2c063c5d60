/*
 * Starts the application or the setup program detached, once a file check has passed. launch_setup
 * prefers the setup path that detect_install reads from the registry and falls back to the setup
 * executable beside the running program. The overload without parameters supplies the system
 * registry and platform::current_exe.
 */
#include "setup_installer/launch.hpp"

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/process_run.hpp"
#include "setup_installer/detection.hpp"
#include "setup_installer/path_rules.hpp"

namespace calvex::setup_installer {

std::expected<void, std::string> launch_exe(std::string_view exe_path) {
  const std::filesystem::path program = path_from_text(exe_path);
  // An empty text is rejected before the file system is asked.
  if (exe_path.empty() || !platform::is_file(program)) return std::unexpected("App-Datei nicht gefunden.");
  if (auto started = platform::start_detached(program); !started) {
    return std::unexpected("Start fehlgeschlagen: " + started.error().text());
  }
  return {};
}

std::expected<void, std::string> launch_setup(const platform::Registry& registry,
                                              const ExePathSource& current_exe) {
  // The installed copy is the only candidate once it is known, even when its start fails.
  if (const InstallState installed = detect_install(registry); installed.setup_path) {
    return launch_exe(*installed.setup_path);
  }
  if (const auto exe = current_exe(); exe && exe->has_parent_path()) {
    const std::filesystem::path beside = exe->parent_path() / path_from_text(setup_exe_name);
    // A missing file here falls through to "Setup nicht gefunden" rather than launch_exe's
    // "App-Datei nicht gefunden."
    if (platform::is_file(beside)) return launch_exe(path_text(beside));
  }
  return std::unexpected("Setup nicht gefunden. Bitte „Calvex Desktop Setup.exe“ erneut ausführen.");
}

std::expected<void, std::string> launch_setup() {
  return launch_setup(platform::system_registry(), platform::current_exe);
}

}  // namespace calvex::setup_installer
