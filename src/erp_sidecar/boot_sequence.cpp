/*
 * Starts the local ERP server in the background and reports each stage to the pages as an erp-boot
 * event. start_erp_boot picks the mode; in local mode it hands the host to a detached thread,
 * which runs erp_boot_thread. That thread probes the port, finds the ERP root, spawns the server,
 * hands it to the sidecar, then waits for the port. Most paths end with one closing status; a
 * server the sidecar does not keep ends the thread without one.
 */
#include "erp_sidecar/boot_sequence.hpp"

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "erp_sidecar/erp_root.hpp"
#include "erp_sidecar/fatal_error.hpp"
#include "erp_sidecar/local_mode.hpp"
#include "erp_sidecar/server_process.hpp"
#include "erp_sidecar/server_slot.hpp"
#include "platform/tcp.hpp"

namespace calvex::erp_sidecar {
namespace {

// A fatal error ends the boot thread only, never the program.
void run_boot_thread(std::unique_ptr<BootHost> host, BootSettings settings) noexcept {
    try {
        erp_boot_thread(*host, settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ERP boot thread ended by a fatal error: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "ERP boot thread ended by a fatal error\n");
    }
}

}  // namespace

void emit_erp_boot(BootHost& host, const ErpBootStatus& status) {
    host.emit_event("erp-boot", to_json_text(status));
}

void start_erp_boot(std::unique_ptr<BootHost> host, BootSettings settings) {
    if (!local_erp_enabled()) {
        emit_erp_boot(*host, thin_client_status());
        return;
    }
    try {
        // The thread owns the host and a copy of the settings, and nothing joins it once detached;
        // run_boot_thread is noexcept, so an exception escaping it would call std::terminate,
        // which is why it catches everything.
        std::thread(run_boot_thread, std::move(host), settings).detach();
    } catch (const std::system_error&) {
        throw FatalError("failed to spawn thread");
    }
}

void erp_boot_thread(BootHost& host, const BootSettings& settings) {
    // A server already answering on the port is reported as active and left alone: nothing is
    // spawned and the started flag stays unset.
    if (platform::probe_loopback_port(settings.port)) {
        emit_erp_boot(host, already_active_status());
        return;
    }
    emit_erp_boot(host, starting_status());

    const auto erp_root = find_erp_root();
    if (!erp_root) {
        emit_erp_boot(host, no_root_status());
        return;
    }

    // The sidecar is looked up only after a root is found, so a missing registration becomes fatal
    // only when a server is about to be started.
    const auto sidecar = require_erp_sidecar(host);
    auto server = spawn_erp_server(*erp_root, settings.port);
    if (!server) {
        emit_erp_boot(host, start_skipped_status(std::move(server.error())));
        return;
    }
    const platform::ExitWatch server_exit(*server);  // made before the server is handed on
    // The started flag on the next line is set whether or not the server was kept, so from here on
    // erp_boot_status answers reachable or still starting.
    const bool kept = keep_started_server(*sidecar, *std::move(server));
    *sidecar->lock_started() = true;
    if (!kept) return;  // the program is ending; nothing more to report

    // The wait ends at the first of three events: the port opens, the server exits (its code
    // kept), or port_timeout passes (180 seconds by default). Each event maps to one closing
    // status.
    const PortWait waited = wait_for_erp_port(settings.port_timeout, server_exit, settings.port);
    switch (waited.outcome) {
        case PortWait::open:
            emit_erp_boot(host, ready_status());
            return;
        case PortWait::server_ended:
            emit_erp_boot(host, server_ended_status(waited.exit_code));
            return;
        case PortWait::timed_out:
            emit_erp_boot(host, timeout_status());
            return;
    }
}

}  // namespace calvex::erp_sidecar
