#pragma once
// Support for the generated context builders (calvex_context_gen output):
// small constructors and the fixed order in which the context is assembled.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "shell/context/context.hpp"

namespace calvex::shell::context_builder {

// Parses a URL constant of the configuration; a failure is fatal for the build of the context.
ParsedUrl config_url(std::string_view text);

// Parses the package version constant; a failure is fatal.
SemanticVersion package_version(std::string_view text);

// Compiles a window or webview pattern of a grant; a failure is fatal.
GlobPattern window_pattern(std::string_view text);

// One grant of the capability: its window/webview patterns compiled, local
// origin unless remote URL patterns are given.
AclCommandGrant capability_grant(std::optional<ScopeId> scope,
                                 std::initializer_list<std::string_view> windows,
                                 std::initializer_list<std::string_view> webviews,
                                 std::initializer_list<std::string_view> remote_urls);

// A permission with its command lists; scopes and platforms are set afterwards.
AclPermission permission(std::string_view identifier, std::initializer_list<std::string_view> allowed,
                         std::initializer_list<std::string_view> denied);

void add_permission(AclManifest& manifest, AclPermission permission);
void add_set(AclManifest& manifest, AclPermissionSet set);

// Steps in order: configuration, assets onto the heap, default window icon,
// package record, manifest map, resolution, authority; then the record.
AppContext assemble_context(const std::function<AppConfiguration()>& configuration, WebAssets assets,
                            const std::function<PackageRecord()>& package,
                            const std::function<ManifestMap()>& manifests,
                            const std::function<AclResolution()>& resolution);

}  // namespace calvex::shell::context_builder
