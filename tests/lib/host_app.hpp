#pragma once
// The host's command handler on an application without a display: the real
// context of Calvex Desktop, a backend that only queues work.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "lib/erp_state.hpp"
#include "lib/invoke_handler.hpp"
#include "shell/support/fake_runtime.hpp"
#include "shell/context/context.hpp"
#include "shell/ipc/invocation.hpp"

namespace calvex::lib::testing {

struct HostApp {
  explicit HostApp(bool with_erp_sidecar = true) {
    shell::Builder builder = shell::default_builder();
    if (with_erp_sidecar) builder.manage(std::make_shared<erp_sidecar::ErpSidecar>());
    builder.invoke_handler(invoke_handler);
    app.emplace(std::move(builder)
                    .build(shell::build_app_context(shell::embedded_web_assets()),
                           shell::testing::fake_factory(runtime))
                    .value());
  }

  struct Outcome {
    bool handled = false;
    std::optional<shell::InvokeResponse> reply;
  };

  // Calls the handler directly, as the framework does after the access check.
  Outcome call(std::string command, shell::InvokeBody body = nlohmann::ordered_json::object()) {
    Outcome out;
    // Kept apart from `out`: the framework's slot answers a call dropped unanswered
    // once its last handle goes, after this returns.
    auto got = std::make_shared<std::optional<shell::InvokeResponse>>();
    shell::ReplyChannel reply(runtime, [got](shell::InvokeResponse r) { *got = std::move(r); });
    auto kept = reply.share();
    out.handled = invoke_handler(shell::Invocation{std::move(command), std::move(body), std::move(reply),
                                                   {app->handle(), "main", "main", {}}, {}});
    runtime->drain();
    EXPECT_EQ(kept.answered(), out.handled) << "handled calls answer, others are dropped unanswered";
    out.reply = std::move(*got);
    return out;
  }

  std::shared_ptr<shell::testing::FakeRuntime> runtime = std::make_shared<shell::testing::FakeRuntime>();
  std::optional<shell::App> app;
};

// Thin-client mode for the duration of a test.
struct ThinClientMode {
  ThinClientMode() {
    if (const char* v = std::getenv("CALVEX_LOCAL_ERP")) saved = v;
    ::unsetenv("CALVEX_LOCAL_ERP");
  }
  ~ThinClientMode() {
    if (saved) ::setenv("CALVEX_LOCAL_ERP", saved->c_str(), 1);
  }
  std::optional<std::string> saved;
};

}  // namespace calvex::lib::testing
