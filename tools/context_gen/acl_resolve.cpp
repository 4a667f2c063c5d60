/*
 * Loads a capability file, checks that each permission reference names something in the manifests,
 * and turns the capability into a Resolution for one platform. expand walks sets depth-first in
 * member order and collects leaf permissions, dropping those limited to other platforms. resolve
 * then merges each leaf's scope values with the reference's own, gives scoped grants sequential
 * ids, and files commands under command_key. Leaves with no commands add their values to a
 * per-manifest global scope instead.
 */
#include <algorithm>

#include "acl_model.hpp"

namespace calvex::tools {
namespace {

// Splits at the last colon, so "fs:default" becomes ("fs", "default"). A bare name belongs to the
// program's own manifest.
std::pair<std::string, std::string> split_reference(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return {std::string(app_manifest_key), text};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

bool reference_exists(const Manifests& manifests, const std::string& key, const std::string& id) {
  auto it = manifests.find(key);
  if (it == manifests.end()) return false;
  if (id == "default") return it->second.default_set.has_value();
  return it->second.permissions.contains(id) || it->second.sets.contains(id);
}

struct Reached {
  const Manifest* manifest;
  const Permission* permission;
};

// `path` holds the qualified sets currently open on the recursion stack, and meeting one again
// means a cycle. Entries are popped on return, so a set reached twice through sibling members is
// expanded twice and its permissions repeat in `out`. The key and id must exist: at() throws
// otherwise, and reference_exists and check_members establish that first.
void expand(const Manifests& manifests, const std::string& key, const std::string& id,
            std::string_view platform, std::vector<std::string>& path, std::vector<Reached>& out) {
  const Manifest& manifest = manifests.at(key);
  const std::string qualified = key + ":" + id;
  if (std::ranges::find(path, qualified) != path.end()) {
    throw GenError(manifest.file, "set " + id, "sets include each other in a cycle");
  }
  const PermissionSet* set = nullptr;
  if (id == "default") {
    // A "default" id reaches this point only after reference_exists or check_members has confirmed
    // that default_set is present.
    set = &*manifest.default_set;
  } else if (auto s = manifest.sets.find(id); s != manifest.sets.end()) {
    set = &s->second;
  }
  if (!set) {
    const Permission& permission = manifest.permissions.at(id);
    // A permission limited to other platforms contributes nothing.
    if (permission.platforms &&
        std::ranges::find(*permission.platforms, platform) == permission.platforms->end()) {
      return;
    }
    out.push_back({&manifest, &permission});
    return;
  }
  path.push_back(qualified);
  // A bare member resolves within the set's own manifest, unlike a bare capability reference,
  // which split_reference sends to the program's own manifest.
  for (const auto& member : set->members) {
    const auto colon = member.rfind(':');
    if (colon == std::string::npos) {
      expand(manifests, key, member, platform, path, out);
    } else {
      expand(manifests, member.substr(0, colon), member.substr(colon + 1), platform, path, out);
    }
  }
  path.pop_back();
}

std::vector<json> values_or_empty(const std::optional<std::vector<json>>& values) {
  return values ? *values : std::vector<json>{};
}

}  // namespace

Capability load_capability(const std::filesystem::path& path, const std::string& display,
                           const Manifests& manifests) {
  const json data = read_json_file(path, display);
  const Where top{display, ""};
  expect_keys(data, top, {"identifier", "windows", "webviews", "remote", "permissions"});
  Capability capability;
  capability.file = display;
  capability.identifier = get_string(require(data, top, "identifier"), top.at("identifier"));
  capability.windows = get_strings(require(data, top, "windows"), top.at("windows"));
  if (data.contains("webviews")) capability.webviews = get_strings(data["webviews"], top.at("webviews"));
  if (data.contains("remote")) capability.remote_urls = get_strings(data["remote"], top.at("remote"));
  // "windows" must be present but may be an empty list when webviews are given; at least one of
  // the two must be non-empty.
  if (capability.windows.empty() && capability.webviews.empty()) {
    top.at("windows").fail("a capability needs a window or webview pattern");
  }
  const json& list = require(data, top, "permissions");
  const Where pw = top.at("permissions");
  if (!list.is_array()) pw.fail("expected a list");
  for (std::size_t i = 0; i < list.size(); ++i) {
    CapabilityRef ref;
    const Where at = pw.index(i);
    // A plain string adds no scopes. An object may add allow and deny values that apply to every
    // permission the reference reaches.
    if (list[i].is_string()) {
      ref.text = list[i].get<std::string>();
    } else {
      expect_keys(list[i], at, {"identifier", "allow", "deny"});
      ref.text = get_string(require(list[i], at, "identifier"), at.at("identifier"));
      if (list[i].contains("allow")) {
        if (!list[i]["allow"].is_array()) at.at("allow").fail("expected a list of scope values");
        ref.allow_scope.assign(list[i]["allow"].begin(), list[i]["allow"].end());
      }
      if (list[i].contains("deny")) {
        if (!list[i]["deny"].is_array()) at.at("deny").fail("expected a list of scope values");
        ref.deny_scope.assign(list[i]["deny"].begin(), list[i]["deny"].end());
      }
    }
    std::tie(ref.manifest, ref.identifier) = split_reference(ref.text);
    if (!reference_exists(manifests, ref.manifest, ref.identifier)) {
      // The error names the entry together with the reference text, for example the entry followed
      // by "(fs:missing)".
      Where{display, at.entry + " (" + ref.text + ")"}.fail("names an unknown permission");
    }
    capability.permissions.push_back(std::move(ref));
  }
  return capability;
}

std::vector<std::pair<std::string, std::string>> expand_reference(const Manifests& manifests,
                                                                  const std::string& reference,
                                                                  std::string_view platform) {
  // Reports what a single reference reaches, without scopes, using a fresh cycle path for each
  // call.
  auto [key, id] = split_reference(reference);
  if (!reference_exists(manifests, key, id)) {
    throw GenError("(reference)", reference, "names an unknown permission");
  }
  std::vector<Reached> reached;
  std::vector<std::string> path;
  expand(manifests, key, id, platform, path, reached);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& r : reached) out.emplace_back(r.manifest->key, r.permission->identifier);
  return out;
}

Resolution resolve(const Capability& capability, const Manifests& manifests,
                   std::string_view platform) {
  Resolution resolution;
  resolution.windows = capability.windows;
  resolution.webviews = capability.webviews;
  resolution.remote_urls = capability.remote_urls;
  // Ids start at 1 and increase across the whole capability, so the first two scoped leaves get 1
  // and 2, and unscoped leaves use no id.
  std::uint64_t next_scope = 1;
  for (const auto& ref : capability.permissions) {
    std::vector<Reached> reached;
    std::vector<std::string> path;
    expand(manifests, ref.manifest, ref.identifier, platform, path, reached);
    for (const auto& [manifest, permission] : reached) {
      // The permission's own values come first, followed by the reference's extra values.
      std::vector<json> allowed = values_or_empty(permission->allow_scope);
      std::vector<json> denied = values_or_empty(permission->deny_scope);
      allowed.insert(allowed.end(), ref.allow_scope.begin(), ref.allow_scope.end());
      denied.insert(denied.end(), ref.deny_scope.begin(), ref.deny_scope.end());

      // Example: "fs:scope-home" has no commands, so its values are appended to
      // global_scopes["fs"]. The entry is created even when there are no values to add.
      if (permission->allow.empty() && permission->deny.empty()) {
        Scope& global = resolution.global_scopes[manifest->key];
        global.allowed.insert(global.allowed.end(), allowed.begin(), allowed.end());
        global.denied.insert(global.denied.end(), denied.begin(), denied.end());
        continue;
      }
      Grant grant;
      // One scope id is shared by every command this leaf allows or denies. A leaf with no scope
      // values keeps a nullopt scope.
      if (!allowed.empty() || !denied.empty()) {
        grant.scope = next_scope;
        resolution.scopes[next_scope++] = Scope{std::move(allowed), std::move(denied)};
      }
      // Grants accumulate, so a command reached through several references or repeated set members
      // holds several grants.
      for (const auto& command : permission->allow) {
        resolution.allowed[command_key(manifest->key, command)].push_back(grant);
      }
      for (const auto& command : permission->deny) {
        resolution.denied[command_key(manifest->key, command)].push_back(grant);
      }
    }
  }
  // Records whether the program's own manifest was among those loaded.
  resolution.has_app_manifest = manifests.contains(std::string(app_manifest_key));
  return resolution;
}

}  // namespace calvex::tools
