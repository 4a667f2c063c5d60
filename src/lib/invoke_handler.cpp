#include "lib/invoke_handler.hpp"

#include "lib/command_table.hpp"

namespace calvex::lib {

namespace {

// The shortest and longest of the program's command names.
constexpr std::size_t shortest_name = 12;  // setup_launch
constexpr std::size_t longest_name = 25;   // setup_default_install_dir

const OwnCommand* find_command(std::string_view name) {
  for (const auto table : {host_commands(), installer_commands()}) {
    for (const auto& command : table) {
      if (command.name == name) return &command;
    }
  }
  return nullptr;
}

}  // namespace

bool invoke_handler(shell::Invocation call) {
  if (call.command.size() < shortest_name || call.command.size() > longest_name) return false;
  const OwnCommand* command = find_command(call.command);
  if (!command) return false;
  command->run(std::move(call));
  return true;
}

bool invoke_handler_once(shell::Invocation call) { return invoke_handler(std::move(call)); }

}  // namespace calvex::lib
