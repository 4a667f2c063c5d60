#pragma once
// The access check in front of every command: denied map, then the grants
// whose origin kind and window/webview patterns fit the caller.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/types.hpp"

namespace calvex::shell {

// Who sent a call: a page served from calvex://localhost, or any other page.
struct CallerOrigin {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string url;  // the remote page's address; empty for local

  static CallerOrigin local() { return {}; }
  static CallerOrigin remote(std::string url) { return {Kind::remote, std::move(url)}; }
};

struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  CallerOrigin origin;
};

// Scope values a plugin command runs with: those of the grants that allowed
// the call, then the plugin's global scope. Points into the authority, which
// lives as long as the application.
struct CommandScope {
  std::vector<const ScopeValue*> allowed;
  std::vector<const ScopeValue*> denied;

  // The string values of `member` ("url", "path") of the allowed / denied values.
  std::vector<std::string> allowed_strings(std::string_view member) const;
  std::vector<std::string> denied_strings(std::string_view member) const;
};

// "Command {} not allowed by ACL"
std::string acl_refusal_text(std::string_view command);

class AclAuthority {
 public:
  AclAuthority(ManifestMap manifests, AclResolution resolution);

  // Checks one call by command key (`get_erp_boot_status`, `plugin:window|close`).
  // On refusal the error is the refusal text.
  std::expected<CommandScope, std::string> check(std::string_view command,
                                                 const Caller& caller) const;

  const ManifestMap& manifests() const { return manifests_; }
  const AclResolution& resolution() const { return resolution_; }

 private:
  const AclScope* global_scope_for(std::string_view command) const;

  ManifestMap manifests_;
  AclResolution resolution_;
};

// Convenience form of AclAuthority::check.
inline std::expected<CommandScope, std::string> check_command(
    const AclAuthority& authority, std::string_view command, std::string_view window_label,
    std::string_view webview_label, const CallerOrigin& origin) {
  return authority.check(command, Caller{window_label, webview_label, origin});
}

}  // namespace calvex::shell
