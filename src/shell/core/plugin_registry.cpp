/*
 * Lookup tables for plugins and their commands, and the parser of the key that selects them.
 */
#include "shell/core/plugin_registry.hpp"

#include <algorithm>
#include <optional>

namespace calvex::shell {

CommandTable& CommandTable::add(std::string name, PluginCommand command) {
  // A name added again replaces the earlier command.
  commands_.insert_or_assign(std::move(name), std::move(command));
  return *this;
}

const PluginCommand* CommandTable::find(std::string_view name) const {
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  // Removing any plugin of the same name before appending keeps names unique and moves the
  // newcomer to the end.
  std::erase_if(plugins_, [&](const auto& p) { return p->name() == plugin->name(); });
  plugins_.push_back(std::move(plugin));
}

Plugin* PluginRegistry::find(std::string_view name) const {
  const auto found =
      std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& p) { return p->name() == name; });
  return found == plugins_.end() ? nullptr : found->get();
}

std::optional<PluginCommandKey> split_plugin_key(std::string_view key) {
  constexpr std::string_view prefix = "plugin:";
  if (!key.starts_with(prefix)) return std::nullopt;
  key.remove_prefix(prefix.size());
  const auto bar = key.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  // Splits at the first bar, so the command may hold further bars: "plugin:event|listen" gives
  // event and listen.
  return PluginCommandKey{key.substr(0, bar), key.substr(bar + 1)};
}

}  // namespace calvex::shell
