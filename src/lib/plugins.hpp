#pragma once
// The platform plugins the program registers, in this order: HTTP client,
// opener, file system, dialog.

#include "shell/core/builder.hpp"

namespace calvex::lib {

void register_plugins(shell::Builder& builder);

}  // namespace calvex::lib
