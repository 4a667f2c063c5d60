#pragma once
// The local ERP starter's state as managed state of the application. Include
// this wherever the host registers or looks up ErpSidecar, so that messages
// name the type the same way everywhere.

#include "erp_sidecar/erp_sidecar.hpp"
#include "shell/core/state.hpp"

template <>
struct calvex::shell::StateTypeName<calvex::erp_sidecar::ErpSidecar> {
  static constexpr std::string_view get() { return "calvex_desktop_lib::erp_sidecar::ErpSidecar"; }
};
