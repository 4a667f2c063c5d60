#pragma once
// The one way a page call reaches code: the access check, then the plugin's
// command table (`plugin:<name>|<command>`) or the application's handler.

#include <string>
#include <string_view>

#include "shell/ipc/invocation.hpp"

namespace calvex::shell {

// "Command {} not found"
std::string not_found_text(std::string_view command);

// Main thread. Answers the call itself when it is refused or names nothing.
void dispatch(Invocation call);

}  // namespace calvex::shell
