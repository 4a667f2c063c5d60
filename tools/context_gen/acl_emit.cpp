/*
 * Turns the loaded manifests and a resolution into C++ source text. emit_manifests writes one
 * function manifest_<n> per manifest, plus the body of a function that inserts each result into a
 * ManifestMap under its key. emit_resolution writes statements that fill an AclResolution. The
 * generated code calls helpers such as permission, add_permission, add_set and capability_grant
 * that are only named here, and every string and JSON value is written through cpp_string and
 * cpp_json.
 */
#include "acl_emit.hpp"

#include <sstream>

#include "cpp_text.hpp"

namespace calvex::tools {
namespace {

std::string string_list(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + cpp_string(items[i]);
  return out + "}";
}

std::string value_list(const std::vector<json>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + cpp_json(values[i]);
  return out + "}";
}

// Every name other than the first four maps to android. Loading accepts only five platform names,
// so in practice this last case means "android".
std::string platform_name(const std::string& platform) {
  if (platform == "windows") return "Platform::windows";
  if (platform == "linux") return "Platform::linux";
  if (platform == "macOS") return "Platform::macos";
  if (platform == "iOS") return "Platform::ios";
  return "Platform::android";
}

// Every set is written with an empty string literal as its second field.
std::string emit_set(const PermissionSet& set) {
  return "AclPermissionSet{" + cpp_string(set.identifier) + ", \"\", " + string_list(set.members) + "}";
}

std::string emit_permission(const Permission& p) {
  std::string out = "  {\n    AclPermission p = permission(" + cpp_string(p.identifier) + ", " +
                    string_list(p.allow) + ", " + string_list(p.deny) + ");\n";
  if (p.allow_scope) out += "    p.allowed_scope = std::vector<ScopeValue>" + value_list(*p.allow_scope) + ";\n";
  if (p.deny_scope) out += "    p.denied_scope = std::vector<ScopeValue>" + value_list(*p.deny_scope) + ";\n";
  if (p.platforms) {
    out += "    p.platforms = std::vector<Platform>{";
    for (std::size_t i = 0; i < p.platforms->size(); ++i) out += (i ? ", " : "") + platform_name((*p.platforms)[i]);
    out += "};\n";
  }
  return out + "    add_permission(m, std::move(p));\n  }\n";
}

// A scope id of 3 becomes grant(ScopeId{3}), and no scope becomes grant(std::nullopt).
std::string grant(const std::optional<std::uint64_t>& scope) {
  return std::string("grant(") + (scope ? "ScopeId{" + std::to_string(*scope) + "}" : "std::nullopt") + ")";
}

}  // namespace

ManifestSource emit_manifests(const Manifests& manifests) {
  std::ostringstream functions, map;
  // Functions are numbered in the map's key order, so manifest_0 belongs to the byte-wise smallest
  // key, and each map line below pairs a key with its function's index.
  std::size_t n = 0;
  map << "  ManifestMap m;\n";
  for (const auto& [key, manifest] : manifests) {
    functions << "// " << key << " (" << manifest.file << ")\n"
              << "AclManifest manifest_" << n << "() {\n  AclManifest m;\n";
    if (manifest.default_set) functions << "  m.default_set = " << emit_set(*manifest.default_set) << ";\n";
    for (const auto& [id, permission] : manifest.permissions) {
      functions << emit_permission(permission);
    }
    for (const auto& [id, set] : manifest.sets) functions << "  add_set(m, " << emit_set(set) << ");\n";
    functions << "  return m;\n}\n\n";
    map << "  m.insert_or_assign(" << cpp_string(key) << ", manifest_" << n << "());\n";
    ++n;
  }
  map << "  return m;\n";
  return {functions.str(), map.str()};
}

std::string emit_resolution(const Resolution& resolution) {
  std::ostringstream out;
  // The generated lambda bakes the capability's window, webview and remote URL lists into each
  // command grant, so every grant carries the same target lists.
  out << "  AclResolution r;\n"
      << "  const auto grant = [](std::optional<ScopeId> scope) {\n"
      << "    return capability_grant(scope, " << string_list(resolution.windows) << ", "
      << string_list(resolution.webviews) << ", " << string_list(resolution.remote_urls) << ");\n"
      << "  };\n";
  auto emit_commands = [&](const std::map<std::string, std::vector<Grant>>& commands, const char* field) {
    for (const auto& [key, grants] : commands) {
      // Keys come out in sorted std::map order, so the hint at end() matches where each insert
      // lands when the generated map sorts the same way.
      out << "  r." << field << ".emplace_hint(r." << field << ".end(), " << cpp_string(key)
          << ", std::vector<AclCommandGrant>{";
      for (std::size_t i = 0; i < grants.size(); ++i) out << (i ? ", " : "") << grant(grants[i].scope);
      out << "});\n";
    }
  };
  emit_commands(resolution.allowed, "allowed_commands");
  emit_commands(resolution.denied, "denied_commands");
  // Scope ids are written in ascending numeric order, and each one keeps its allowed and denied
  // value lists.
  for (const auto& [id, scope] : resolution.scopes) {
    out << "  r.command_scopes.emplace_hint(r.command_scopes.end(), ScopeId{" << id << "}, AclScope{"
        << value_list(scope.allowed) << ", " << value_list(scope.denied) << "});\n";
  }
  for (const auto& [key, scope] : resolution.global_scopes) {
    out << "  r.global_scopes.emplace(" << cpp_string(key) << ", AclScope{" << value_list(scope.allowed)
        << ", " << value_list(scope.denied) << "});\n";
  }
  out << "  r.has_app_manifest = " << (resolution.has_app_manifest ? "true" : "false") << ";\n"
      << "  return r;\n";
  return out.str();
}

}  // namespace calvex::tools
