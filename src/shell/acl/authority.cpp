/*
 * Decides whether a caller may run a command and which scope values it runs with. check first
 * looks for a denying grant whose origin fits the caller. It then needs at least one allowing
 * grant whose origin fits and whose window or webview pattern matches the caller's labels. The
 * scope values of every such grant are gathered, followed by the global scope that
 * global_scope_for picks. The returned CommandScope holds pointers into resolution_, so it is
 * valid only while the authority lives and is unchanged.
 */
#include "shell/acl/authority.hpp"

#include <algorithm>

#include "shell/acl/url_scope.hpp"

namespace calvex::shell {
namespace {

bool origin_fits(const AclOrigin& origin, const CallerOrigin& caller) {
  // A local caller fits only local grants; a remote caller fits only remote grants with a URL
  // pattern that compiles and matches its URL. Patterns are compiled anew on each check, and one
  // that fails to compile simply matches nothing.
  if (caller.kind == CallerOrigin::Kind::local) return origin.kind == AclOrigin::Kind::local;
  if (origin.kind != AclOrigin::Kind::remote) return false;
  return std::ranges::any_of(origin.remote_urls, [&](const std::string& pattern) {
    auto compiled = UrlPattern::compile(pattern);
    return compiled && compiled->matches(caller.url);
  });
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const GlobPattern& p) { return p.matches(label); });
}

std::vector<std::string> strings_of(const std::vector<const ScopeValue*>& values,
                                    std::string_view member) {
  std::vector<std::string> out;
  for (const ScopeValue* value : values) {
    if (!value->is_object()) continue;
    auto it = value->find(member);
    if (it != value->end() && it->is_string()) out.push_back(it->get<std::string>());
  }
  return out;
}

}  // namespace

std::vector<std::string> CommandScope::allowed_strings(std::string_view member) const {
  return strings_of(allowed, member);
}

std::vector<std::string> CommandScope::denied_strings(std::string_view member) const {
  return strings_of(denied, member);
}

std::string acl_refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

AclAuthority::AclAuthority(ManifestMap manifests, AclResolution resolution)
    : manifests_(std::move(manifests)), resolution_(std::move(resolution)) {}

const AclScope* AclAuthority::global_scope_for(std::string_view command) const {
  std::string key;
  constexpr std::string_view prefix = "plugin:";
  // For "plugin:window|close" the key is "window"; when no global scope is stored under it but a
  // manifest "core:window" exists, the "core:" key is used. Commands without the prefix take the
  // app manifest's scope.
  if (command.starts_with(prefix)) {
    std::string_view rest = command.substr(prefix.size());
    std::string_view plugin = rest.substr(0, rest.find('|'));
    key = plugin;
    if (!resolution_.global_scopes.contains(key) && manifests_.contains("core:" + key)) {
      key = "core:" + key;
    }
  } else {
    key = app_manifest_key;
  }
  auto it = resolution_.global_scopes.find(key);
  return it == resolution_.global_scopes.end() ? nullptr : &it->second;
}

std::expected<CommandScope, std::string> AclAuthority::check(std::string_view command,
                                                             const Caller& caller) const {
  if (auto denied = resolution_.denied_commands.find(command);
      denied != resolution_.denied_commands.end()) {
    for (const auto& grant : denied->second) {
      // A denying grant refuses whatever the window and webview labels are; only its origin has to
      // fit.
      if (origin_fits(grant.origin, caller.origin)) return std::unexpected(acl_refusal_text(command));
    }
  }
  auto allowed = resolution_.allowed_commands.find(command);
  if (allowed == resolution_.allowed_commands.end()) {
    return std::unexpected(acl_refusal_text(command));
  }
  CommandScope scope;
  bool kept = false;
  for (const auto& grant : allowed->second) {
    if (!origin_fits(grant.origin, caller.origin)) continue;
    // Either label matching is enough to keep the grant.
    if (!any_matches(grant.windows, caller.window_label) &&
        !any_matches(grant.webviews, caller.webview_label)) {
      continue;
    }
    // A fitting grant without a scope still allows the call, and a named scope that command_scopes
    // lacks adds no values.
    kept = true;
    if (!grant.scope) continue;
    if (auto it = resolution_.command_scopes.find(*grant.scope);
        it != resolution_.command_scopes.end()) {
      for (const auto& v : it->second.allowed) scope.allowed.push_back(&v);
      for (const auto& v : it->second.denied) scope.denied.push_back(&v);
    }
  }
  if (!kept) return std::unexpected(acl_refusal_text(command));
  // Global values come after the grant values, and only for calls that were allowed.
  if (const AclScope* global = global_scope_for(command)) {
    for (const auto& v : global->allowed) scope.allowed.push_back(&v);
    for (const auto& v : global->denied) scope.denied.push_back(&v);
  }
  return scope;
}

}  // namespace calvex::shell
