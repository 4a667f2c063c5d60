#pragma once
// Writes the C++ statements that build the manifest map and the resolution.

#include <string>

#include "acl_model.hpp"

namespace calvex::tools {

// Functions `AclManifest manifest_<n>()` and the body of `ManifestMap make_manifests()`.
struct ManifestSource {
  std::string functions;
  std::string map_function;
};
ManifestSource emit_manifests(const Manifests& manifests);

// Body of `AclResolution make_resolution()`.
std::string emit_resolution(const Resolution& resolution);

}  // namespace calvex::tools
