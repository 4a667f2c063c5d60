#pragma once
// Starting the installed application and the setup program: without arguments, detached.

#include <expected>
#include <string>
#include <string_view>

#include "platform/registry.hpp"
#include "setup_installer/exe_source.hpp"

namespace calvex::setup_installer {

// "App-Datei nicht gefunden." when `exe_path` is not a file, "Start fehlgeschlagen: …" when
// the system refuses to start it.
std::expected<void, std::string> launch_exe(std::string_view exe_path);

// The setup copy of the detected installation, else "Calvex Desktop Setup.exe" beside the
// running program, else "Setup nicht gefunden. …".
std::expected<void, std::string> launch_setup(const platform::Registry& registry,
                                              const ExePathSource& current_exe);
std::expected<void, std::string> launch_setup();

}  // namespace calvex::setup_installer
