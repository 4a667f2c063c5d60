/*
 * Serves the app group: each command reads one string from the application context and resolves
 * the call with it as JSON text. Name and version prefer the configured value and fall back to the
 * package's.
 */
#include "shell/plugins/app/plugin.hpp"

#include "shell/context/context.hpp"
#include "shell/ipc/invocation.hpp"

namespace calvex::shell {

std::string app_name(const AppContext& context) {
  return context.configuration.product_name.value_or(context.package.name);
}

std::string app_version(const AppContext& context) {
  return context.configuration.version.value_or(context.package.version.to_string());
}

namespace {

PluginCommand answer_with(std::string (*read)(const AppContext&)) {
  // The command captures only the reader pointer. The context is looked up anew on each call,
  // through the app the call arrived on.
  return [read](Invocation call) { call.reply.resolve(json_string(read(call.app().context()))); };
}

class AppPlugin final : public Plugin {
 public:
  AppPlugin() {
    commands_.add("name", answer_with(app_name))
        .add("version", answer_with(app_version))
        .add("identifier", answer_with([](const AppContext& context) {
               return context.configuration.identifier;
             }));
  }
  std::string_view name() const override { return "app"; }
  const CommandTable& commands() const override { return commands_; }

 private:
  CommandTable commands_;
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace calvex::shell
