#pragma once

#include <chrono>
#include <cstdint>

namespace calvex::platform {

// How long one probe may take. A listener whose accept queue is full never answers the
// handshake, so an unlimited connect could hang for minutes; past this limit the port
// counts as not reachable.
inline constexpr std::chrono::milliseconds probe_time_limit{1000};

// One connect to 127.0.0.1 on the port, given up after `limit`; nothing is sent and a
// made connection is closed at once. True when it connected in time.
bool probe_loopback_port(std::uint16_t port, std::chrono::milliseconds limit = probe_time_limit) noexcept;

}  // namespace calvex::platform
