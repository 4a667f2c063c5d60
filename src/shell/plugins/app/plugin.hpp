#pragma once
// The built-in `app` group (`plugin:app|...`): the application's identity.
//
//   name       -> the configured product name, else the package name
//   version    -> the configured version, else the package version
//   identifier -> the configured identifier

#include <memory>

#include "shell/core/plugin_registry.hpp"

namespace calvex::shell {

struct AppContext;

std::unique_ptr<Plugin> make_app_plugin();

std::string app_name(const AppContext& context);
std::string app_version(const AppContext& context);

}  // namespace calvex::shell
