#pragma once
// The built-in `event` group: `plugin:event|listen` and `plugin:event|unlisten`
// register and remove a page's listeners of host events.

#include <memory>

#include "shell/core/plugin_registry.hpp"

namespace calvex::shell {

std::unique_ptr<Plugin> make_event_plugin();

}  // namespace calvex::shell
