#pragma once
// Package record: the product's identity as reported to the pages.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  std::string to_string() const;
  bool operator==(const SemanticVersion&) const = default;
};

// Strict semantic-version 2.0 syntax: "1.1.0", "2.0.0-rc.1+build.5".
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

struct PackageRecord {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

}  // namespace calvex::shell
