#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the framework.

#include "shell/app_builder.hpp"

namespace calvex::shell::gtk {

struct RuntimeOptions {
  // Lets WebKitWebDriver drive the program (the `--automation` switch).
  bool automation = false;
};

// The backend factory for Builder::build: initialises GTK (failing without a
// display), makes the web context with the persistent profile of the
// application's identifier and registers the `calvex` and `ipc` schemes.
RuntimeFactory runtime_factory(RuntimeOptions options);

}  // namespace calvex::shell::gtk
