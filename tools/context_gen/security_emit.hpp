#pragma once
// The security section of a build configuration as C++ statements. Only what
// the framework layer acts on is accepted beyond its default: the policy and
// the switch that lets the asset server complete it. Every other setting must
// keep its default, so that a changed configuration never silently does
// nothing.

#include <sstream>

#include "gen_error.hpp"

namespace calvex::tools {

// Writes the statements that fill `c.app.security`; throws GenError naming the
// file and key of any value it does not implement.
void emit_security(std::ostringstream& out, const json& security, const Where& where);

}  // namespace calvex::tools
