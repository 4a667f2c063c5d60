#include "platform/tcp.hpp"

#include "platform/win32/windows.hpp"

namespace calvex::platform {
namespace {

// Winsock must be started once per process before the first socket.
bool winsock_ready() noexcept {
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
    ~UniqueSocket() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    SOCKET get() const noexcept { return socket_; }

private:
    SOCKET socket_;
};

}  // namespace

bool probe_loopback_port(std::uint16_t port) noexcept {
    if (!winsock_ready()) return false;
    // Not inheritable, so that no child we start keeps the connection open.
    const UniqueSocket socket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (socket.get() == INVALID_SOCKET) return false;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace calvex::platform
