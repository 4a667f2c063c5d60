#include "platform/tcp.hpp"

#include <gtest/gtest.h>

#include "platform/win32/windows.hpp"

namespace calvex::platform {
namespace {

// A listening socket on 127.0.0.1 on a port the system picks.
class Listener {
public:
    Listener() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Leaving sin_port at zero lets the system choose a free port, which getsockname then
        // reports.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        // If binding, listening or the port query fails, port_ stays 0, and the test's ASSERT_NE
        // stops before any probing.
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(socket_, 4) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ::ntohs(address.sin_port);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() { close(); }

    std::uint16_t port() const { return port_; }
    // Safe to call twice: the destructor calls it again after the test has already closed the
    // socket.
    void close() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
};

TEST(ProbeLoopbackPort, ConnectsToAListeningPortAndNotToAClosedOne) {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    EXPECT_TRUE(probe_loopback_port(listener.port()));
    EXPECT_TRUE(probe_loopback_port(listener.port()));  // the probe closed its connection
    // With no socket listening on the port, a connection to it is refused, so the probe must
    // report false.
    listener.close();
    EXPECT_FALSE(probe_loopback_port(listener.port()));
}

}  // namespace
}  // namespace calvex::platform
