#pragma once
// Loopback servers that misbehave slowly, each connection on its own thread:
// one that accepts and never answers, one that streams a large or endless
// body and records whether the client keeps reading it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace calvex::shell::testing {

// Listens on 127.0.0.1 and hands each connection to `serve` on a thread of
// its own; `serve` returns when the connection is done or `stopping()`.
class ThreadedServer {
 public:
  using Serve = std::function<void(int client, const std::function<bool()>& stopping)>;

  explicit ThreadedServer(Serve serve) : serve_(std::move(serve)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 128) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_all(); });
  }

  ~ThreadedServer() {
    stopping_ = true;
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& t : connections_) t.join();
    ::close(fd_);
  }

  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int accepted() const { return accepted_.load(); }

 private:
  void accept_all() {
    const std::function<bool()> stopping = [this] { return stopping_.load(); };
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++accepted_;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, client, stopping] {
        serve_(client, stopping);
        ::close(client);
      });
    }
  }

  Serve serve_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// Accepts, reads nothing, answers nothing, until it stops.
class SilentServer {
 public:
  SilentServer()
      : server_([](int, const std::function<bool()>& stopping) {
          while (!stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }) {}
  std::string url(std::string_view path = "/") const { return server_.url(path); }
  int accepted() const { return server_.accepted(); }

 private:
  ThreadedServer server_;
};

// Answers every request with 200 and `body_bytes` bytes of a known pattern
// (byte i is pattern_byte(i)); nullopt streams without end, without a length.
// Its send buffer is kept small, so that a client that stops reading soon
// leaves the server waiting to write.
class StreamingServer {
 public:
  static std::uint8_t pattern_byte(std::size_t i) { return static_cast<std::uint8_t>(i * 7 % 251); }

  explicit StreamingServer(std::optional<std::size_t> body_bytes)
      : server_([this, body_bytes](int client, const std::function<bool()>& stopping) {
          serve(client, body_bytes, stopping);
        }) {}

  std::string url(std::string_view path = "/") const { return server_.url(path); }
  // Connections whose writer has waited for the client for a while now.
  int waiting_writers() const { return waiting_.load(); }
  // Connections the client closed while the body was still being sent.
  int closed_by_client() const { return closed_by_client_.load(); }
  std::size_t bytes_sent() const { return sent_.load(); }

 private:
  void serve(int client, std::optional<std::size_t> body_bytes, const std::function<bool()>& stopping) {
    int small = 64 * 1024;
    ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &c, 1, 0) == 1) head += c;
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    out += body_bytes ? "Content-Length: " + std::to_string(*body_bytes) + "\r\n" : std::string();
    out += "Connection: close\r\n\r\n";
    if (!send_all(client, out, stopping)) return;
    std::string chunk(16 * 1024, '\0');
    for (std::size_t offset = 0; !body_bytes || offset < *body_bytes; offset += chunk.size()) {
      const std::size_t size = body_bytes ? std::min(chunk.size(), *body_bytes - offset) : chunk.size();
      chunk.resize(size);
      for (std::size_t i = 0; i < size; ++i) chunk[i] = static_cast<char>(pattern_byte(offset + i));
      if (!send_all(client, chunk, stopping)) return;
    }
  }

  // Sends everything unless the client goes or the server stops; a wait of
  // more than 200 ms for room to write counts the connection as waiting.
  bool send_all(int client, const std::string& data, const std::function<bool()>& stopping) {
    std::size_t done = 0;
    bool counted = false;
    auto waited = std::chrono::milliseconds(0);
    while (done < data.size()) {
      if (stopping()) break;
      const auto n = ::send(client, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        sent_ += static_cast<std::size_t>(n);
        waited = std::chrono::milliseconds(0);
        if (counted) --waiting_, counted = false;
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        ++closed_by_client_;
        break;
      }
      pollfd p{client, POLLOUT, 0};
      if (::poll(&p, 1, 20) == 0) waited += std::chrono::milliseconds(20);
      if (!counted && waited >= std::chrono::milliseconds(200)) ++waiting_, counted = true;
    }
    if (counted) --waiting_;
    return done == data.size();
  }

  std::atomic<int> waiting_{0};
  std::atomic<int> closed_by_client_{0};
  std::atomic<std::size_t> sent_{0};
  ThreadedServer server_;  // last: its threads use the counters above
};

}  // namespace calvex::shell::testing
