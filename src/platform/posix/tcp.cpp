/*
 * Tells whether something accepts TCP connections on a loopback port, within a time limit. A
 * non-blocking connect is started, connect_finishes polls it for writability until the deadline,
 * and the socket's pending error then tells a completed connection from a refused one.
 */
#include "platform/tcp.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/posix/unique_fd.hpp"

namespace calvex::platform {
namespace {

// Waits for the non-blocking connect to finish, at most until the deadline.
bool connect_finishes(int socket, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Rounded up, so 0.4 ms left becomes a 1 ms poll instead of counting as already past the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{socket, POLLOUT, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready == 0) return false;
        // An interrupted poll is repeated, with the time left worked out again from the same
        // deadline.
        if (errno != EINTR) return false;
    }
}

}  // namespace

bool probe_loopback_port(std::uint16_t port, std::chrono::milliseconds limit) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const posix::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return false;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On loopback a non-blocking connect may complete at once.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    // After EINTR the connect goes on in the background, so it is waited for like EINPROGRESS.
    if (errno != EINPROGRESS && errno != EINTR) return false;

    if (!connect_finishes(socket.get(), deadline)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    // POLLOUT is reported for a failed connect too; SO_ERROR holds the outcome, such as
    // ECONNREFUSED.
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0;
}

}  // namespace calvex::platform
