#pragma once
// The one way a page call reaches code: the access check, then the plugin's
// command table (`plugin:<name>|<command>`) or the application's handler.

#include <expected>
#include <string>
#include <string_view>

#include "shell/ipc/invocation.hpp"

namespace calvex::shell {

// "Command {} not found"
std::string not_found_text(std::string_view command);

// The access check for `command` from `caller`: the scopes it runs with, or
// the refusal text. Cheap; callers decide with it before reading a body.
std::expected<CommandScope, std::string> check_access(const InvokeCaller& caller,
                                                      std::string_view command);

// Main thread. Answers the call itself when it is refused or names nothing.
void dispatch(Invocation call);

// Main thread. As dispatch, for a call whose `access` came from check_access.
void dispatch_checked(Invocation call);

}  // namespace calvex::shell
