/*
 * Reads permission manifests from JSON into the Manifest model: the program's own permission file
 * first, then every .json file in the manifest folder in sorted path order. A manifest gets
 * permissions from explicit entries and from generators (commands with aliases and overrides,
 * base-folder scope families, word-by-ending folder sets), plus named sets and an optional default
 * set. Within one manifest, permissions and sets share a single identifier namespace. Errors go
 * through Where::fail or GenError with the file and the entry. Once every file is read,
 * check_members confirms that each set member resolves, including members in other manifests.
 */
#include <algorithm>
#include <set>

#include "acl_model.hpp"

namespace calvex::tools {
namespace fs = std::filesystem;
namespace {

// Names are case-sensitive exactly as written, so "macOS" is accepted and "macos" is rejected.
// std::less<> lets contains() take other string types without building a std::string.
const std::set<std::string, std::less<>> known_platforms = {"windows", "linux", "macOS", "iOS",
                                                             "android"};

Permission named_permission(std::string identifier) {
  Permission p;
  p.identifier = std::move(identifier);
  return p;
}

// Elements are copied as raw JSON values with no check of their shape; only the outer value must
// be an array.
std::vector<json> scope_values(const json& value, const Where& where) {
  if (!value.is_array()) where.fail("expected a list of scope values");
  return {value.begin(), value.end()};
}

// Both maps are checked, so a generated permission "allow-x" and a set "allow-x" collide.
// "default" is reserved because references spell the default set as "<key>:default".
void insert_permission(Manifest& manifest, Permission permission, const Where& where) {
  if (manifest.permissions.contains(permission.identifier) ||
      manifest.sets.contains(permission.identifier)) {
    where.fail("identifier \"" + permission.identifier + "\" is declared twice");
  }
  if (permission.identifier == "default") where.fail("\"default\" is reserved for the default set");
  manifest.permissions.emplace(permission.identifier, std::move(permission));
}

void insert_set(Manifest& manifest, PermissionSet set, const Where& where) {
  if (manifest.permissions.contains(set.identifier) || manifest.sets.contains(set.identifier)) {
    where.fail("identifier \"" + set.identifier + "\" is declared twice");
  }
  if (set.identifier == "default") where.fail("\"default\" is reserved for the default set");
  manifest.sets.emplace(set.identifier, std::move(set));
}

// The identifier is read before expect_keys so later errors name the entry with the identifier
// appended in parentheses. Absent allow or deny lists stay empty, while absent scopes and
// platforms stay nullopt. That difference matters: emission writes scopes only when they are
// present, and expand treats nullopt platforms as every platform.
Permission read_permission(const json& entry, const Where& where) {
  if (!entry.is_object()) where.fail("expected an object");
  Permission p;
  p.identifier = get_string(require(entry, where, "identifier"), where.at("identifier"));
  if (p.identifier.empty()) where.at("identifier").fail("empty identifier");
  Where named{where.file, where.entry + " (" + p.identifier + ")"};
  expect_keys(entry, named, {"identifier", "allow", "deny", "allowScope", "denyScope", "platforms"});
  if (entry.contains("allow")) p.allow = get_strings(entry["allow"], named.at("allow"));
  if (entry.contains("deny")) p.deny = get_strings(entry["deny"], named.at("deny"));
  if (entry.contains("allowScope")) p.allow_scope = scope_values(entry["allowScope"], named.at("allowScope"));
  if (entry.contains("denyScope")) p.deny_scope = scope_values(entry["denyScope"], named.at("denyScope"));
  if (entry.contains("platforms")) {
    p.platforms = get_strings(entry["platforms"], named.at("platforms"));
    for (const auto& platform : *p.platforms) {
      if (!known_platforms.contains(platform)) named.at("platforms").fail("unknown platform \"" + platform + "\"");
    }
  }
  return p;
}

// Permissions of each command by the identifier rule; `aliases` are extra
// permission names standing for a command; `overrides` widen an allow permission.
void add_command_permissions(Manifest& manifest, const json& data, const Where& where) {
  // command_count records only the listed commands, not their aliases. The command list itself is
  // read here, while add_command_permissions is reached only when "commands" is present.
  const auto commands = get_strings(data["commands"], where.at("commands"));
  manifest.command_count = commands.size();
  std::map<std::string, std::vector<std::string>> overrides;
  if (data.contains("allowOverrides")) {
    const Where ow = where.at("allowOverrides");
    if (!data["allowOverrides"].is_object()) ow.fail("expected an object");
    // Each override key must be a listed command, and its value replaces the allow list of that
    // command's allow permission.
    for (const auto& [command, list] : data["allowOverrides"].items()) {
      if (std::ranges::find(commands, command) == commands.end()) {
        ow.at(command).fail("not a command of this manifest");
      }
      overrides[command] = get_strings(list, ow.at(command));
    }
  }
  // Starts with each command naming itself, then appends the aliases, so every command's pair of
  // permissions is inserted before any alias's pair.
  std::vector<std::pair<std::string, std::string>> names;  // permission name -> command
  for (const auto& c : commands) {
    if (c.empty()) where.at("commands").fail("empty command name");
    names.emplace_back(c, c);
  }
  if (data.contains("aliases")) {
    const Where aw = where.at("aliases");
    if (!data["aliases"].is_object()) aw.fail("expected an object");
    for (const auto& [alias, command] : data["aliases"].items()) {
      std::string target = get_string(command, aw.at(alias));
      if (std::ranges::find(commands, target) == commands.end()) {
        aw.at(alias).fail("names unknown command \"" + target + "\"");
      }
      names.emplace_back(alias, target);
    }
  }
  // Each name yields an allow and a deny permission, with underscores turned into hyphens.
  // Example: command "read_file" gives "allow-read-file" allowing ["read_file"] and
  // "deny-read-file" denying it. An override applies only when the name is the command itself, so
  // an alias of an overridden command still allows just that command. Two names that hyphenate
  // alike, such as "a_b" and "a-b", fail as duplicates.
  for (const auto& [name, command] : names) {
    Permission allow = named_permission(command_permission_id("allow-", name));
    auto widened = overrides.find(name);
    allow.allow = widened != overrides.end() && name == command ? widened->second
                                                                : std::vector<std::string>{command};
    insert_permission(manifest, std::move(allow), where.at("commands"));
    Permission deny = named_permission(command_permission_id("deny-", name));
    deny.deny = {command};
    insert_permission(manifest, std::move(deny), where.at("commands"));
  }
}

// The scope permissions of the base-folder variables: scope-<name>,
// scope-<name>-index and scope-<name>-recursive, and the same for groups.
void add_scope_permissions(Manifest& manifest, const json& data, const Where& where) {
  expect_keys(data, where, {"member", "variables", "groups", "empty"});
  const std::string member = get_string(require(data, where, "member"), where.at("member"));
  auto value = [&](const std::string& path) { return json::object({{member, path}}); };
  auto family = [&](const std::string& name, const std::vector<std::string>& folders,
                    const Where& at) {
    Permission plain = named_permission("scope-" + name);
    Permission index = named_permission("scope-" + name + "-index");
    Permission recursive = named_permission("scope-" + name + "-recursive");
    plain.allow_scope.emplace();
    index.allow_scope.emplace();
    recursive.allow_scope.emplace();
    for (const auto& folder : folders) {
      plain.allow_scope->push_back(value(folder));
      plain.allow_scope->push_back(value(folder + "/*"));
      index.allow_scope->push_back(value(folder));
      recursive.allow_scope->push_back(value(folder));
      recursive.allow_scope->push_back(value(folder + "/**"));
    }
    insert_permission(manifest, std::move(plain), at);
    insert_permission(manifest, std::move(index), at);
    insert_permission(manifest, std::move(recursive), at);
  };
  // Accepts "$" followed by one or more ASCII capitals only, so "$" alone, "$Home" and "$APP_DATA"
  // (the underscore) all fail.
  auto check_variable = [](const std::string& v, const Where& at) {
    if (v.size() < 2 || v[0] != '$' ||
        !std::ranges::all_of(v.substr(1), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      at.fail("\"" + v + "\" is not a base-folder variable");
    }
  };
  const Where vw = where.at("variables");
  const auto variables = get_strings(require(data, where, "variables"), vw);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    check_variable(variables[i], vw.index(i));
    std::string name = variables[i].substr(1);
    // This offset lowercasing is correct only because check_variable has already restricted the
    // characters to A–Z.
    std::ranges::transform(name, name.begin(), [](char c) { return char(c - 'A' + 'a'); });
    family(name, {variables[i]}, vw.index(i));
  }
  // A group gives one family under the group's name that covers all of its folders. Each folder
  // must itself be a base-folder variable.
  if (data.contains("groups")) {
    const Where gw = where.at("groups");
    for (std::size_t i = 0; i < data["groups"].size(); ++i) {
      const json& group = data["groups"][i];
      expect_keys(group, gw.index(i), {"name", "folders"});
      const auto folders = get_strings(require(group, gw.index(i), "folders"), gw.index(i).at("folders"));
      for (const auto& f : folders) check_variable(f, gw.index(i).at("folders"));
      family(get_string(require(group, gw.index(i), "name"), gw.index(i).at("name")), folders, gw.index(i));
    }
  }
  // Adds a permission with no commands and no scope. In resolve it still falls into the
  // global-scope branch and creates an empty entry for this manifest.
  if (data.contains("empty")) {
    insert_permission(manifest, named_permission(get_string(data["empty"], where.at("empty"))),
                      where.at("empty"));
  }
}

// Sets "allow-<word><suffix>" = [first, "scope-<word><scope>"] for each word and ending.
void add_folder_sets(Manifest& manifest, const json& data, const Where& where) {
  // Builds one set per word and ending. Example: word "home" and ending {suffix "-read", first
  // "read-all", scope "-recursive"} give set "allow-home-read" = ["read-all",
  // "scope-home-recursive"]. Members are not checked here; check_members does that after loading.
  expect_keys(data, where, {"words", "endings"});
  const auto words = get_strings(require(data, where, "words"), where.at("words"));
  const json& endings = require(data, where, "endings");
  const Where ew = where.at("endings");
  if (!endings.is_array()) ew.fail("expected a list");
  for (const auto& word : words) {
    for (std::size_t i = 0; i < endings.size(); ++i) {
      expect_keys(endings[i], ew.index(i), {"suffix", "first", "scope"});
      PermissionSet set{
          .identifier = "allow-" + word + get_string(require(endings[i], ew.index(i), "suffix"), ew.index(i).at("suffix")),
          .members = {get_string(require(endings[i], ew.index(i), "first"), ew.index(i).at("first")),
                      "scope-" + word + get_string(require(endings[i], ew.index(i), "scope"), ew.index(i).at("scope"))}};
      insert_set(manifest, std::move(set), where.at("words"));
    }
  }
}

// Unlike read_permission, this has no check for an empty identifier, and member names are left
// unresolved until check_members.
PermissionSet read_set(const json& entry, const Where& where) {
  expect_keys(entry, where, {"identifier", "permissions"});
  PermissionSet set;
  set.identifier = get_string(require(entry, where, "identifier"), where.at("identifier"));
  set.members = get_strings(require(entry, where, "permissions"),
                            Where{where.file, where.entry + " (" + set.identifier + ")"}.at("permissions"));
  return set;
}

// The order of steps matters because duplicate detection keeps the first identifier. Command
// permissions come first, so an explicit permission clashing with a generated "allow-x" is
// reported at the explicit entry. The default set skips insert_set, so the "default" reservation
// does not block it. Aliases and overrides without commands are rejected.
Manifest read_manifest(const fs::path& path, const std::string& display) {
  const json data = read_json_file(path, display);
  const Where top{display, ""};
  expect_keys(data, top, {"key", "commands", "aliases", "allowOverrides", "permissions",
                          "scopePermissions", "sets", "folderSets", "defaultSet"});
  Manifest manifest;
  manifest.file = display;
  manifest.key = get_string(require(data, top, "key"), top.at("key"));
  if (manifest.key.empty()) top.at("key").fail("empty manifest key");
  if (data.contains("commands")) {
    add_command_permissions(manifest, data, top);
  } else if (data.contains("aliases") || data.contains("allowOverrides")) {
    top.fail("aliases and allowOverrides need a list of commands");
  }
  if (data.contains("permissions")) {
    const Where pw = top.at("permissions");
    if (!data["permissions"].is_array()) pw.fail("expected a list");
    for (std::size_t i = 0; i < data["permissions"].size(); ++i) {
      insert_permission(manifest, read_permission(data["permissions"][i], pw.index(i)), pw.index(i));
    }
  }
  if (data.contains("scopePermissions")) {
    add_scope_permissions(manifest, data["scopePermissions"], top.at("scopePermissions"));
  }
  if (data.contains("sets")) {
    const Where sw = top.at("sets");
    if (!data["sets"].is_array()) sw.fail("expected a list");
    for (std::size_t i = 0; i < data["sets"].size(); ++i) {
      insert_set(manifest, read_set(data["sets"][i], sw.index(i)), sw.index(i));
    }
  }
  if (data.contains("folderSets")) add_folder_sets(manifest, data["folderSets"], top.at("folderSets"));
  if (data.contains("defaultSet")) {
    manifest.default_set = PermissionSet{"default", get_strings(data["defaultSet"], top.at("defaultSet"))};
  }
  return manifest;
}

// Splits at the last colon, so "core:window:allow-close" becomes ("core:window", "allow-close"). A
// member with no colon refers to the manifest that contains the set.
std::pair<std::string, std::string> split_member(const std::string& member, const std::string& own_key) {
  const auto colon = member.rfind(':');
  if (colon == std::string::npos) return {own_key, member};
  return {member.substr(0, colon), member.substr(colon + 1)};
}

// Every set member must name an existing permission or set.
void check_members(const Manifests& manifests) {
  // Runs only after every file is loaded, so members may point at manifests read later. A
  // "default" member needs the target's default_set. Cycles are not detected here; expand reports
  // them.
  for (const auto& [key, manifest] : manifests) {
    auto check = [&](const PermissionSet& set) {
      for (const auto& member : set.members) {
        auto [target_key, id] = split_member(member, key);
        auto target = manifests.find(target_key);
        const bool found = target != manifests.end() &&
                           (id == "default" ? target->second.default_set.has_value()
                                            : target->second.permissions.contains(id) ||
                                                  target->second.sets.contains(id));
        if (!found) {
          throw GenError(manifest.file, "set " + set.identifier,
                         "member \"" + member + "\" names no permission or set");
        }
      }
    };
    if (manifest.default_set) check(*manifest.default_set);
    for (const auto& [id, set] : manifest.sets) check(set);
  }
}

}  // namespace

// Example: ("allow-", "set_title") gives "allow-set-title".
std::string command_permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

// Examples: ("core:window", "close") gives "plugin:window|close", ("fs", "read") gives
// "plugin:fs|read", and the program's own key gives just "close".
std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == app_manifest_key) return std::string(command);
  std::string_view name = manifest_key;
  if (name.starts_with("core:")) name.remove_prefix(5);
  return "plugin:" + std::string(name) + "|" + std::string(command);
}

Manifests load_manifests(const fs::path& app_permissions, const fs::path& manifest_dir,
                         const fs::path& display_root) {
  // Paths in messages are relative to display_root and use forward slashes.
  auto display = [&](const fs::path& p) { return p.lexically_relative(display_root).generic_string(); };
  std::vector<fs::path> files{app_permissions};
  std::vector<fs::path> found;
  std::error_code ec;
  // Lists the folder without recursion. An open or iteration failure sets ec instead of throwing,
  // and it is reported after the loop.
  for (const auto& entry : fs::directory_iterator(manifest_dir, ec)) {
    if (entry.path().extension() == ".json") found.push_back(entry.path());
  }
  if (ec) throw GenError(display(manifest_dir), "(folder)", "cannot be read: " + ec.message());
  // Sorting gives a fixed load order, since directory iteration order is unspecified. The
  // program's own file stays first because it was placed ahead of this range.
  std::ranges::sort(found);
  files.insert(files.end(), found.begin(), found.end());

  Manifests manifests;
  for (const auto& file : files) {
    Manifest manifest = read_manifest(file, display(file));
    // The first file must declare the reserved app key, which resolve later checks for through
    // has_app_manifest.
    if (file == app_permissions && manifest.key != app_manifest_key) {
      throw GenError(manifest.file, "key", "the program's own permissions use the key __app-acl__");
    }
    if (manifests.contains(manifest.key)) {
      throw GenError(manifest.file, "key", "manifest \"" + manifest.key + "\" is declared twice");
    }
    // The key is copied out first so that the map key does not depend on reading manifest.key in
    // the same call that moves the manifest.
    std::string key = manifest.key;
    manifests.emplace(std::move(key), std::move(manifest));
  }
  check_members(manifests);
  return manifests;
}

}  // namespace calvex::tools
