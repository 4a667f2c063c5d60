#pragma once
// The opener plugin (`plugin:opener|...`): hands addresses to the system's
// default handler. Its page script sends a page's new-tab link clicks to
// `open_url` instead of letting the web view open a window.
//
//   open_url {url} -> null   (the address must pass the call's URL scope)
//
// The capability of the program's window grants no opener command, so the
// access check refuses these calls before they reach the plugin.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/core/plugin_registry.hpp"

namespace calvex::shell {

// Opens `url` with the system's handler; main thread.
using UrlLauncher = std::function<std::expected<void, std::string>(const std::string& url)>;

std::unique_ptr<Plugin> make_opener_plugin(UrlLauncher launcher);

std::string_view opener_page_script();

}  // namespace calvex::shell
