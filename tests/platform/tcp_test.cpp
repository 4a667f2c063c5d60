// The TCP probe of the POSIX implementation against real sockets on 127.0.0.1.
#ifndef _WIN32
#include "platform/tcp.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace calvex::platform {
namespace {

// A listening socket on a free loopback port that accepts nothing by itself.
struct Listener {
    explicit Listener(int backlog = 4) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd = -1;
    std::uint16_t port = 0;
};

TEST(LoopbackProbe, ConnectsToAListeningPortAndClosesAtOnce) {
    Listener listener;
    EXPECT_TRUE(probe_loopback_port(listener.port));

    pollfd waiting{listener.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
    const int connection = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    char byte = 0;
    EXPECT_EQ(::read(connection, &byte, 1), 0) << "the probe sends nothing and has hung up";
    ::close(connection);
}

TEST(LoopbackProbe, FailsOnAClosedPort) {
    Listener listener;
    const std::uint16_t port = listener.port;
    listener.close();
    EXPECT_FALSE(probe_loopback_port(port));
}

TEST(LoopbackProbe, AListenerThatNeverAcceptsCountsAsNotReachable) {
    // Once its accept queue is full, the listener's system drops further handshakes: a
    // connect without a limit would hang for minutes there.
    Listener listener(0);
    constexpr auto short_limit = std::chrono::milliseconds(200);
    int queued = 0;
    while (queued < 16 && probe_loopback_port(listener.port, short_limit)) ++queued;
    ASSERT_LT(queued, 16) << "the accept queue never filled";

    EXPECT_FALSE(probe_loopback_port(listener.port, short_limit));
    EXPECT_FALSE(probe_loopback_port(listener.port));  // the default limit ends it as well
}

}  // namespace
}  // namespace calvex::platform
#endif
