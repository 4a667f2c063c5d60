#pragma once

#include <cstdint>

namespace calvex::platform {

// One blocking connect to 127.0.0.1 on the port, without a time limit of its own;
// nothing is sent and a made connection is closed at once. True when it connected.
bool probe_loopback_port(std::uint16_t port) noexcept;

}  // namespace calvex::platform
