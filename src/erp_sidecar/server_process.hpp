#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "erp_sidecar/boot_status.hpp"
#include "platform/process.hpp"

namespace calvex::erp_sidecar {

// Starts the ERP server in the root: node --dns-result-order=ipv4first <root>/node_modules/
// next/dist/bin/next dev -H 127.0.0.1 -p <port>, output discarded, not waited for.
// The error is the German text for the page.
std::expected<platform::Child, std::string> spawn_erp_server(const std::filesystem::path& erp_root,
                                                             std::uint16_t port = ERP_PORT);

// Tries to connect until it works (true) or the time-out has passed (false), pausing
// 450 ms after each failed attempt. Each attempt is given up after about a second. A zero
// time-out makes no attempt.
bool wait_for_erp_port(std::chrono::milliseconds timeout, std::uint16_t port = ERP_PORT);

struct PortWait {
    enum Outcome { open, timed_out, server_ended };
    Outcome outcome = timed_out;
    std::uint32_t exit_code = 0;  // of the server, when it has ended
};

// The same wait for the port of a started server; a server that has ended cannot open
// it any more, so that ends the wait at once.
PortWait wait_for_erp_port(std::chrono::milliseconds timeout, const platform::ExitWatch& server,
                           std::uint16_t port = ERP_PORT);

}  // namespace calvex::erp_sidecar
