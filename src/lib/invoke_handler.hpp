#pragma once
// The program's command handler: recognises its own commands by exact name
// and lets each answer its call.

#include "shell/ipc/invocation.hpp"

namespace calvex::lib {

// True when the name is one of the program's commands (the call is then
// answered by the command, also with a rejection); false otherwise, after
// dropping the call unanswered.
bool invoke_handler(shell::Invocation call);

// The call-once entry of the same handler.
bool invoke_handler_once(shell::Invocation call);

}  // namespace calvex::lib
