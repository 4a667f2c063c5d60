#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the framework.

#include <functional>
#include <string>
#include <vector>

#include "shell/core/builder.hpp"
#include "shell/ipc/endpoint.hpp"

namespace calvex::shell::gtk {

// A further secure, CORS-enabled scheme answered on the main thread. The
// programs register none; measuring tools do (a bare echo to compare the
// command path with).
struct CustomScheme {
  std::string name;
  std::function<IpcResponse(const IpcRequest&)> respond;
};

struct RuntimeOptions {
  // Lets WebKitWebDriver drive the program (the `--automation` switch).
  bool automation = false;
  std::vector<CustomScheme> extra_schemes;
  // What leaving a page that stopped answering forgets: a script run once in
  // the window's page as it loads again, before the page's own scripts.
  std::string forget_on_leaving_hung_page;
};

// Starts GTK and opens the display ahead of the factory, so that this work
// can overlap other start-up work (the context build). Whether it succeeded
// is the factory's to report: it tries again and fails the same way.
void start_toolkit();

// The backend factory for Builder::build: initialises GTK (failing without a
// display), makes the web context with the persistent profile of the
// application's identifier and registers the `calvex` and `ipc` schemes.
RuntimeFactory runtime_factory(RuntimeOptions options);

}  // namespace calvex::shell::gtk
