#pragma once
// Plugins: named groups of commands reached as `plugin:<name>|<command>`, with
// an optional initialiser and an optional page script that runs at document
// start after the bridge. Registration keeps order; registering a name again
// replaces the earlier plugin of that name at the end of the list.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvex::shell {

class AppHandle;
struct Invocation;

// A plugin command owns the invocation and answers it through its reply
// channel, at once or later from another thread. Runs on the main thread.
using PluginCommand = std::function<void(Invocation)>;

class CommandTable {
 public:
  CommandTable& add(std::string name, PluginCommand command);
  const PluginCommand* find(std::string_view name) const;
  bool empty() const { return commands_.empty(); }

 private:
  std::map<std::string, PluginCommand, std::less<>> commands_;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual const CommandTable& commands() const = 0;
  // Called once when the application is built, in registration order; an
  // error stops the build.
  virtual std::expected<void, std::string> initialize(const AppHandle&) { return {}; }
  // JavaScript injected into the top frame at document start, after the bridge.
  virtual std::string page_script() const { return {}; }
  // The page in `webview_label` went away (navigated, reloaded, or its window
  // closed): whatever it made here is released. Main thread.
  virtual void page_gone(std::string_view /*webview_label*/) {}
};

class PluginRegistry {
 public:
  void add(std::unique_ptr<Plugin> plugin);
  Plugin* find(std::string_view name) const;
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

// "plugin:<name>|<command>" split in two; nullopt for a key of no plugin.
struct PluginCommandKey {
  std::string_view plugin;
  std::string_view command;
};
std::optional<PluginCommandKey> split_plugin_key(std::string_view key);

}  // namespace calvex::shell
