/*
 * Fills a shared AppCore through chained setters. build() then consumes the builder, stores the
 * context, makes the backend and initialises the built-in groups before the registered plugins.
 * Their page scripts are joined into one text.
 */
#include "shell/core/builder.hpp"

namespace calvex::shell {

Builder::Builder() : core_(std::make_shared<AppCore>()) {
  // Starts with a hook that always succeeds, so a builder that never calls setup() still has a
  // callable hook.
  core_->setup_hook = [](App&) -> std::expected<void, std::string> { return {}; };
}

Builder& Builder::built_in(std::vector<std::unique_ptr<Plugin>> plugins) {
  core_->core_plugins = std::move(plugins);
  return *this;
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  core_->plugins.add(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  core_->invoke_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  core_->setup_hook = std::move(hook);
  return *this;
}

std::expected<App, std::string> Builder::build(AppContext context,
                                               const RuntimeFactory& make_runtime) && {
  // Moving core_ out leaves this builder empty; build is &&-qualified, so the builder is not used
  // afterwards.
  auto core = std::move(core_);
  core->context = std::move(context);
  const AppHandle handle(core);

  auto runtime = make_runtime(handle);
  if (!runtime) return std::unexpected(std::move(runtime.error()));
  core->runtime = std::move(*runtime);

  std::string script;
  auto init = [&](Plugin& p) -> std::expected<void, std::string> {
    if (auto ok = p.initialize(handle); !ok) return ok;
    // Each non-empty script gets a trailing newline, so scripts "a" and "b" join as "a\nb\n".
    if (auto extra = p.page_script(); !extra.empty()) script += extra + "\n";
    return {};
  };
  for (const auto& p : core->core_plugins) {
    if (auto ok = init(*p); !ok) return std::unexpected(std::move(ok.error()));
  }
  for (const auto& p : core->plugins.plugins()) {
    if (auto ok = init(*p); !ok) return std::unexpected(std::move(ok.error()));
  }
  // Stored only once every plugin has initialised; any failure returns before this point.
  core->page_script = std::move(script);
  return App(handle);
}

}  // namespace calvex::shell
