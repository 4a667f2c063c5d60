#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "erp_sidecar/boot_host.hpp"
#include "erp_sidecar/boot_status.hpp"

namespace calvex::erp_sidecar {

struct BootSettings {
    std::uint16_t port = ERP_PORT;  // probed, given to the server and waited for
    std::chrono::milliseconds port_timeout = std::chrono::seconds(180);
};

// Sends one erp-boot event with the status as JSON.
void emit_erp_boot(BootHost& host, const ErpBootStatus& status);

// Called once at set-up with a clone of the application handle, which it takes over.
// Thin-client mode: sends the thin-client status. Local-ERP mode: boots the server on a
// detached thread and returns at once; a thread that cannot be created is a FatalError
// "failed to spawn thread".
void start_erp_boot(std::unique_ptr<BootHost> host, BootSettings settings = {});

// The boot thread's body: probe, search, start, wait, each step reported as an erp-boot
// event. Throws FatalError for a missing state or a broken lock.
void erp_boot_thread(BootHost& host, const BootSettings& settings = {});

}  // namespace calvex::erp_sidecar
