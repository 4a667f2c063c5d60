#include "erp_sidecar/support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace calvex::erp_sidecar::testing {

// Port 0 lets the kernel pick a port, and getsockname then reads back the real number. A failed
// bind or listen returns nothing, while failing to create the socket throws.
std::optional<LoopbackListener> LoopbackListener::open(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return LoopbackListener(fd, ntohs(address.sin_port));
}

// The source is left holding -1, so its destructor closes nothing.
LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

// The self-move check stops close() from shutting the socket that is being kept.
LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        port_ = other.port_;
    }
    return *this;
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// poll returns at the first pending connection or after settle. Then accept4 drains the queue,
// which fails once it is empty because the socket is non-blocking, and each connection is closed
// and counted. Connections that arrive after poll returns and after draining are not counted.
int LoopbackListener::take_pending_connections(std::chrono::milliseconds settle) {
    pollfd waiting{fd_, POLLIN, 0};
    ::poll(&waiting, 1, static_cast<int>(settle.count()));
    int count = 0;
    for (;;) {
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return count;
        ::close(connection);
        ++count;
    }
}

std::uint16_t unused_loopback_port() {
    // Binding port 0 makes the kernel pick a free port, and only its number is kept.
    auto listener = LoopbackListener::open(0);
    if (!listener) throw std::runtime_error("no free loopback port");
    return listener->port();  // closed on return; free for whoever binds it next
}

}  // namespace calvex::erp_sidecar::testing
