#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace calvex::erp_sidecar::testing {

// A listening TCP socket on 127.0.0.1 that never accepts by itself, so that tests can
// count the connections made to it.
class LoopbackListener {
public:
    // Port 0 picks a free port. Empty when the port cannot be bound.
    static std::optional<LoopbackListener> open(std::uint16_t port = 0);
    LoopbackListener(LoopbackListener&& other) noexcept;
    LoopbackListener& operator=(LoopbackListener&& other) noexcept;
    ~LoopbackListener();

    std::uint16_t port() const { return port_; }
    // Accepts and closes every waiting connection, after waiting up to `settle` for the
    // first one; answers how many there were.
    int take_pending_connections(std::chrono::milliseconds settle = std::chrono::milliseconds(0));
    void close();

private:
    LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
    int fd_;
    std::uint16_t port_;
};

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
std::uint16_t unused_loopback_port();

}  // namespace calvex::erp_sidecar::testing
