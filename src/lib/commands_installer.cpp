// The installer and updater commands. None is handled yet: their names are
// answered as not found.
#include "lib/command_table.hpp"

namespace calvex::lib {

std::span<const OwnCommand> installer_commands() { return {}; }

}  // namespace calvex::lib
