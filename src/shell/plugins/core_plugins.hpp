#pragma once
// The framework's built-in command groups (event, window, app) and a builder
// that starts with them, as every application of this framework does.

#include <memory>
#include <vector>

#include "shell/core/builder.hpp"
#include "shell/core/plugin_registry.hpp"

namespace calvex::shell {

std::vector<std::unique_ptr<Plugin>> core_plugins();

// A builder with the built-in groups, a handler that recognises no command
// and a set-up hook that does nothing.
Builder default_builder();

}  // namespace calvex::shell
