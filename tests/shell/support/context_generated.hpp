#pragma once
// The generated contexts of both builds and the fixture asset table, linked
// side by side into the shell tests.

#include "shell/context/context.hpp"

namespace calvex::context {
calvex::shell::WebAssets web_assets();
namespace app {
calvex::shell::AppContext build_app_context(calvex::shell::WebAssets assets);
}
namespace setup {
calvex::shell::AppContext build_app_context(calvex::shell::WebAssets assets);
}
}  // namespace calvex::context

namespace calvex::test_fixture {
calvex::shell::WebAssets fixture_web_assets();
}

namespace calvex::shell::testing {

inline const AppContext& app_context() {
  static const AppContext context = calvex::context::app::build_app_context(calvex::context::web_assets());
  return context;
}

inline const AppContext& setup_context() {
  static const AppContext context = calvex::context::setup::build_app_context(calvex::context::web_assets());
  return context;
}

}  // namespace calvex::shell::testing
