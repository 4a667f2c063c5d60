#pragma once
// Build-time model of the permission manifests, the capability and its resolution.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gen_error.hpp"

namespace calvex::tools {

inline constexpr std::string_view app_manifest_key = "__app-acl__";

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<std::vector<json>> allow_scope;
  std::optional<std::vector<json>> deny_scope;
  std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
  std::string identifier;
  std::vector<std::string> members;
};

struct Manifest {
  std::string key;
  std::string file;
  std::size_t command_count = 0;
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // std::string orders byte-wise
  std::map<std::string, PermissionSet> sets;
};

using Manifests = std::map<std::string, Manifest>;

struct CapabilityRef {
  std::string manifest;    // manifest key
  std::string identifier;  // "default", a set or a permission
  std::string text;        // as written
  std::vector<json> allow_scope;
  std::vector<json> deny_scope;
};

struct Capability {
  std::string file;
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> remote_urls;  // empty: local origin
  std::vector<CapabilityRef> permissions;
};

struct Grant {
  std::optional<std::uint64_t> scope;
};

struct Scope {
  std::vector<json> allowed;
  std::vector<json> denied;
};

struct Resolution {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> remote_urls;
  std::map<std::string, std::vector<Grant>> allowed;
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::uint64_t, Scope> scopes;
  std::map<std::string, Scope> global_scopes;
  bool has_app_manifest = false;
};

// "allow-" / "deny-" + the command with every underscore made a hyphen.
std::string command_permission_id(std::string_view prefix, std::string_view command);

// Key of a command in the resolution: bare for the program's own, else
// "plugin:<name>|<command>" with core groups losing their "core:" prefix.
std::string command_key(std::string_view manifest_key, std::string_view command);

// Reads the own permission list and every manifest file in `manifest_dir`.
Manifests load_manifests(const std::filesystem::path& app_permissions,
                         const std::filesystem::path& manifest_dir,
                         const std::filesystem::path& display_root);

// Reads a capability file and checks every reference against the manifests.
Capability load_capability(const std::filesystem::path& path, const std::string& display_name,
                           const Manifests& manifests);

// The permissions a reference ("fs:default", "core:window:allow-close", a bare
// own permission) reaches for `platform`, in order, as (manifest key, identifier).
std::vector<std::pair<std::string, std::string>> expand_reference(const Manifests& manifests,
                                                                  const std::string& reference,
                                                                  std::string_view platform);

// Expands the capability for `platform` ("windows", "linux" ...) and resolves it.
Resolution resolve(const Capability& capability, const Manifests& manifests,
                   std::string_view platform);

}  // namespace calvex::tools
