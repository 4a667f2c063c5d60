#include "lib/invoke_handler.hpp"

#include <algorithm>
#include <cstdint>

#include "lib/command_table.hpp"

namespace calvex::lib {

namespace {

using CommandList = std::span<const OwnCommand> (*)();
constexpr CommandList tables[] = {host_commands, installer_commands};

struct NameLengths {
  std::size_t shortest = SIZE_MAX;
  std::size_t longest = 0;
};

// Taken from the tables themselves, so that a new command never falls outside.
const NameLengths& name_lengths() {
  static const NameLengths lengths = [] {
    NameLengths out;
    for (const auto table : tables) {
      for (const auto& command : table()) {
        out.shortest = std::min(out.shortest, command.name.size());
        out.longest = std::max(out.longest, command.name.size());
      }
    }
    return out;
  }();
  return lengths;
}

const OwnCommand* find_command(std::string_view name) {
  for (const auto table : tables) {
    for (const auto& command : table()) {
      if (command.name == name) return &command;
    }
  }
  return nullptr;
}

}  // namespace

bool invoke_handler(shell::Invocation call) {
  // Most names the framework passes on are far from any of ours: no comparison for those.
  const auto& lengths = name_lengths();
  if (call.command.size() < lengths.shortest || call.command.size() > lengths.longest) return false;
  const OwnCommand* command = find_command(call.command);
  if (!command) return false;
  command->run(std::move(call));
  return true;
}

bool invoke_handler_once(shell::Invocation call) { return invoke_handler(std::move(call)); }

}  // namespace calvex::lib
