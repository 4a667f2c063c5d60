/*
 * Tells whether something accepts TCP connections on a loopback port, by trying a non-blocking
 * connect within a time limit. winsock_ready starts Winsock at most once per process, UniqueSocket
 * closes the socket on every return path, and connect_finishes waits for the connect with select.
 * No data is sent, and the connection closes when the probe returns.
 */
#include "platform/tcp.hpp"

#include "platform/win32/windows.hpp"

namespace calvex::platform {
namespace {

// Winsock must be started once per process before the first socket.
bool winsock_ready() noexcept {
    // The function-local static runs WSAStartup at most once, even with concurrent callers; a
    // failure is remembered, so every later probe returns false without trying again.
    static const bool ready = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

class UniqueSocket {
public:
    explicit UniqueSocket(SOCKET socket) noexcept : socket_(socket) {}
    UniqueSocket(const UniqueSocket&) = delete;
    UniqueSocket& operator=(const UniqueSocket&) = delete;
    // Only a real socket is closed, so holding the INVALID_SOCKET of a failed WSASocketW is
    // harmless.
    ~UniqueSocket() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    SOCKET get() const noexcept { return socket_; }

private:
    SOCKET socket_;
};

// Waits for the non-blocking connect to finish within the limit: writable means
// connected, an exception means it failed.
bool connect_finishes(SOCKET socket, std::chrono::milliseconds limit) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    // The limit is split into whole seconds and the remaining microseconds: 1500 ms gives 1 s and
    // 500000 µs.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    timeval wait{static_cast<long>(seconds.count()),
                 static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds).count())};
    // Winsock ignores the first argument; a result of 0 (timed out) or below (error) both count as
    // not connected.
    if (::select(0, nullptr, &writable, &failed, &wait) <= 0) return false;
    if (FD_ISSET(socket, &failed)) return false;
    int error = 0;
    int length = sizeof error;
    // SO_ERROR holds the connect's final outcome, which is checked as well as the socket being
    // writable.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) return false;
    return FD_ISSET(socket, &writable) && error == 0;
}

}  // namespace

bool probe_loopback_port(std::uint16_t port, std::chrono::milliseconds limit) noexcept {
    if (!winsock_ready()) return false;
    // Not inheritable, so that no child we start keeps the connection open.
    const UniqueSocket socket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (socket.get() == INVALID_SOCKET) return false;
    u_long non_blocking = 1;
    // Non-blocking, so connect returns at once and the wait is bounded by `limit` rather than by
    // the system's connect timeout.
    if (::ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) return false;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    // A loopback connect can succeed at once. Otherwise only WSAEWOULDBLOCK means it is still in
    // progress; any other error, such as a refused connection, is false.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
    return connect_finishes(socket.get(), limit);
}

}  // namespace calvex::platform
