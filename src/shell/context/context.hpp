#pragma once
// The application context: everything the framework takes from the build.

#include <memory>
#include <optional>
#include <vector>

#include "shell/acl/authority.hpp"
#include "shell/assets/provider.hpp"
#include "shell/context/config.hpp"
#include "shell/context/icon.hpp"
#include "shell/context/package.hpp"

namespace calvex::shell {

struct AppContext {
  AppConfiguration configuration;
  PackageRecord package;
  std::optional<std::vector<std::uint8_t>> optional_bytes;  // absent in both builds
  std::optional<WindowIcon> default_window_icon;
  std::shared_ptr<const AclAuthority> authority;
  std::shared_ptr<const AssetProvider> assets;
};

// Provided by the generated library the executable links (calvex_context_app or
// calvex_context_setup). Builds the context from constants; a failure throws
// std::runtime_error (the context thread ends the process), a failed
// allocation throws std::bad_alloc.
AppContext build_app_context(WebAssets assets);

// The embedded asset table of the linked build.
WebAssets embedded_web_assets();

}  // namespace calvex::shell
