/*
 * Starts the ERP development server as a background node process and waits for its port to open by
 * probing the loopback port again and again. spawn_erp_server checks for the installed script
 * first and turns both a missing install and a failed start into a page text. Both
 * wait_for_erp_port forms share one polling loop, and the second also watches the started server.
 */
#include "erp_sidecar/server_process.hpp"

#include <array>
#include <thread>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/tcp.hpp"

namespace calvex::erp_sidecar {

std::expected<platform::Child, std::string> spawn_erp_server(const std::filesystem::path& erp_root,
                                                             std::uint16_t port) {
    // Joined component by component: in a Windows extended-length root "/" is no separator.
    const std::filesystem::path script = erp_root / "node_modules" / "next" / "dist" / "bin" / "next";
    // The check comes before the start, so a missing node_modules gives the install hint and not a
    // node failure.
    if (!platform::is_file(script)) {
        return std::unexpected("ERP nicht installiert (node_modules fehlt). Bitte in " +
                               platform::path_display(erp_root) + " einmal `npm install` ausführen.");
    }

    const std::array<std::string, 7> args{
        "--dns-result-order=ipv4first", platform::path_to_utf8(script), "dev", "-H", std::string(ERP_HOST),
        "-p", std::to_string(port),
    };
    auto child = platform::start_background_process("node", args, erp_root);
    if (!child) {
        return std::unexpected("ERP konnte nicht gestartet werden: " + child.error().text() +
                               ". Ist Node.js installiert?");
    }
    return *std::move(child);
}

namespace {

PortWait wait_for_port(std::chrono::milliseconds timeout, const platform::ExitWatch* server, std::uint16_t port) {
    constexpr auto pause = std::chrono::milliseconds(450);
    const auto start = std::chrono::steady_clock::now();
    // The time-out is checked before each attempt, so a zero time-out returns timed_out without
    // probing, and the last pause may run past the limit.
    while (std::chrono::steady_clock::now() - start < timeout) {
        if (platform::probe_loopback_port(port)) return {PortWait::open};
        if (server) {
            // This is checked after the probe, so a server that opened the port and then ended
            // still counts as open.
            if (const auto code = server->exit_code()) return {PortWait::server_ended, *code};
        }
        std::this_thread::sleep_for(pause);
    }
    return {PortWait::timed_out};
}

}  // namespace

bool wait_for_erp_port(std::chrono::milliseconds timeout, std::uint16_t port) {
    return wait_for_port(timeout, nullptr, port).outcome == PortWait::open;
}

PortWait wait_for_erp_port(std::chrono::milliseconds timeout, const platform::ExitWatch& server, std::uint16_t port) {
    return wait_for_port(timeout, &server, port);
}

}  // namespace calvex::erp_sidecar
