/*
 * Builds the two messages that managed state reports: one for a second registration of the same
 * type, and one for a command argument whose state type has no registered value.
 */
#include "shell/core/state.hpp"

namespace calvex::shell {

std::string already_managed_text(std::string_view type_name) {
  return "state for type '" + std::string(type_name) + "' is already being managed";
}

std::string missing_state_text(std::string_view type_name, std::string_view argument,
                               std::string_view command) {
  return "state `" + std::string(type_name) + "` is not managed for argument `" +
         std::string(argument) + "` of command `" + std::string(command) +
         "`; register it with manage() before the command is used";
}

}  // namespace calvex::shell
