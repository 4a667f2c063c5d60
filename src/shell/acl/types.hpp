#pragma once
// Access-control data: the permission manifests and the resolved command data
// of the capability. Built once at start-up from generated constants.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/glob.hpp"

namespace calvex::shell {

// A scope value: a JSON object with one string member, `path` or `url`.
using ScopeValue = nlohmann::ordered_json;

enum class Platform { windows, linux, macos, ios, android };

struct AclPermission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<ScopeValue>> allowed_scope;
  std::optional<std::vector<ScopeValue>> denied_scope;
  std::optional<std::vector<Platform>> platforms;  // absent: every platform
  std::optional<std::uint64_t> version;
};

struct AclPermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // bare, or qualified "key:identifier"
};

// Ordered byte-wise (std::string compares as unsigned bytes).
template <typename V>
using ByteOrderedMap = std::map<std::string, V, std::less<>>;

struct AclManifest {
  std::optional<AclPermissionSet> default_set;
  ByteOrderedMap<AclPermission> permissions;
  ByteOrderedMap<AclPermissionSet> permission_sets;
  std::optional<nlohmann::ordered_json> global_scope_schema;
};

using ManifestMap = ByteOrderedMap<AclManifest>;

// Key of the program's own manifest; commands of no plugin look up their scope here.
inline constexpr std::string_view app_manifest_key = "__app-acl__";

struct AclOrigin {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::vector<std::string> remote_urls;  // URL patterns for Kind::remote
};

using ScopeId = std::uint64_t;

struct AclCommandGrant {
  std::optional<ScopeId> scope;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  AclOrigin origin;
};

struct AclScope {
  std::vector<ScopeValue> allowed;
  std::vector<ScopeValue> denied;
};

struct AclResolution {
  ByteOrderedMap<std::vector<AclCommandGrant>> allowed_commands;
  ByteOrderedMap<std::vector<AclCommandGrant>> denied_commands;
  std::map<ScopeId, AclScope> command_scopes;
  ByteOrderedMap<AclScope> global_scopes;
  bool has_app_manifest = false;
};

}  // namespace calvex::shell
