/*
 * Helpers for the generated context builders. Each parsing helper turns a failed parse into
 * std::runtime_error, and the manifest helpers key entries by identifier. assemble_context calls
 * the supplied functions in a fixed order and moves their results into one AppContext.
 */
#include "shell/context/builder.hpp"

#include <stdexcept>

namespace calvex::shell::context_builder {
namespace {

[[noreturn]] void fatal(std::string_view what, const std::string& error) {
  // The message reads, for example, "application context: package version: " followed by the
  // parser's error.
  throw std::runtime_error("application context: " + std::string(what) + ": " + error);
}

}  // namespace

ParsedUrl config_url(std::string_view text) {
  auto url = parse_url(text);
  if (!url) fatal("development server address", url.error());
  return std::move(*url);
}

SemanticVersion package_version(std::string_view text) {
  auto version = parse_semantic_version(text);
  if (!version) fatal("package version", version.error());
  return std::move(*version);
}

GlobPattern window_pattern(std::string_view text) {
  auto pattern = GlobPattern::compile(text);
  if (!pattern) fatal("window pattern", pattern.error());
  return std::move(*pattern);
}

AclCommandGrant capability_grant(std::optional<ScopeId> scope,
                                 std::initializer_list<std::string_view> windows,
                                 std::initializer_list<std::string_view> webviews,
                                 std::initializer_list<std::string_view> remote_urls) {
  AclCommandGrant grant;
  grant.scope = scope;
  // Patterns compile in the order given, and the first invalid one throws through fatal.
  for (auto w : windows) grant.windows.push_back(window_pattern(w));
  for (auto w : webviews) grant.webviews.push_back(window_pattern(w));
  // The origin is switched to remote only when at least one remote URL pattern is given; otherwise
  // it keeps AclOrigin's default.
  if (remote_urls.size() != 0) {
    grant.origin.kind = AclOrigin::Kind::remote;
    grant.origin.remote_urls.assign(remote_urls.begin(), remote_urls.end());
  }
  return grant;
}

AclPermission permission(std::string_view identifier, std::initializer_list<std::string_view> allowed,
                         std::initializer_list<std::string_view> denied) {
  AclPermission p;
  p.identifier = identifier;
  p.allowed_commands.assign(allowed.begin(), allowed.end());
  p.denied_commands.assign(denied.begin(), denied.end());
  return p;
}

void add_permission(AclManifest& manifest, AclPermission permission) {
  // The key is copied before the permission is moved. The order in which arguments are evaluated
  // is unspecified, so reading the identifier inside the call could read an already moved-from
  // value.
  std::string key = permission.identifier;
  // A later permission with the same identifier replaces the earlier one.
  manifest.permissions.insert_or_assign(std::move(key), std::move(permission));
}

void add_set(AclManifest& manifest, AclPermissionSet set) {
  std::string key = set.identifier;
  manifest.permission_sets.insert_or_assign(std::move(key), std::move(set));
}

AppContext assemble_context(const std::function<AppConfiguration()>& configuration, WebAssets assets,
                            const std::function<PackageRecord()>& package,
                            const std::function<ManifestMap()>& manifests,
                            const std::function<AclResolution()>& resolution) {
  // Each function runs once, in this order. An exception from one stops assembly before the later
  // ones run, so, for example, the icon is loaded before package() is called.
  AppConfiguration config = configuration();
  auto provider = std::make_shared<const AssetProvider>(assets);
  std::optional<WindowIcon> icon = load_default_window_icon();
  PackageRecord record = package();
  ManifestMap manifest_map = manifests();
  AclResolution resolved = resolution();
  // The manifest map and the resolution are moved into a single shared authority, which is
  // immutable through the const pointer.
  auto authority = std::make_shared<const AclAuthority>(std::move(manifest_map), std::move(resolved));

  AppContext context;
  context.configuration = std::move(config);
  context.package = std::move(record);
  context.optional_bytes = std::nullopt;
  context.default_window_icon = std::move(icon);
  context.authority = std::move(authority);
  context.assets = std::move(provider);
  return context;
}

}  // namespace calvex::shell::context_builder
