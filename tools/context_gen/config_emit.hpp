#pragma once
// Reads one build configuration and the package information and writes the
// C++ statements that build AppConfiguration and PackageRecord.

#include <filesystem>
#include <string>

#include "gen_error.hpp"

namespace calvex::tools {

struct ConfigSource {
  std::string configuration_function;  // body of `AppConfiguration make_configuration()`
  std::string package_function;        // body of `PackageRecord make_package()`
};

// `program_version` is the one version of the program; the configuration's
// "version" must equal it.
ConfigSource emit_configuration(const std::filesystem::path& conf_file, const std::string& conf_display,
                                const std::filesystem::path& package_file, const std::string& package_display,
                                const std::string& program_version);

}  // namespace calvex::tools
