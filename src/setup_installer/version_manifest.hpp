#pragma once
// version.json beside the running program: the version it names.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace calvex::setup_installer {

struct VersionManifest {
  std::string version;
};

// A larger version.json is not read: the manifest is one short version text.
inline constexpr std::size_t max_manifest_bytes = 64 * 1024;

// One JSON value, optionally surrounded by JSON white space: an object whose `version` (once,
// exact case) is a string, members of other names and any type skipped, or an array of
// exactly one string. Anything else, a byte-order mark included, is refused.
std::expected<VersionManifest, std::string> parse_version_manifest(std::string_view text);

}  // namespace calvex::setup_installer
