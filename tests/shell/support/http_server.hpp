/*
 * The constructor binds a socket, listens and then starts a thread running serve(). serve() polls
 * the socket and hands each accepted client to handle(). handle() reads the head and then the body
 * by Content-Length, records the request, asks the handler for a response and writes it back.
 * requests_ and stopping_ are shared between that thread and the test under mutex_. The destructor
 * sets stopping_, which ends polling and reads and releases a stalled handler, and then joins the
 * thread.
 */
#pragma once
// A small HTTP/1.1 server on a loopback address for the HTTP client tests:
// one connection at a time, one request per connection ("Connection: close"),
// answers from a handler, and a record of every request it read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace calvex::shell::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the header (case-insensitive name); empty when absent.
  std::string header(std::string_view name) const {
    // For duplicate headers, the first one received wins.
    const auto* found = find(name);
    return found ? found->second : std::string();
  }
  bool has_header(std::string_view name) const { return find(name) != nullptr; }

 private:
  const std::pair<std::string, std::string>* find(std::string_view name) const {
    for (const auto& header : headers) {
      // Comparing sizes first keeps std::equal within the header name. Casting to unsigned char
      // keeps tolower defined for bytes above 127.
      if (header.first.size() == name.size() &&
          std::equal(name.begin(), name.end(), header.first.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        return &header;
      }
    }
    return nullptr;
  }
};

// handle appends Content-Length and Connection after these headers.
struct CannedResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool stall = false;  // send nothing until the server stops
};

class TestHttpServer {
 public:
  using Handler = std::function<CannedResponse(const ReceivedRequest&)>;

  explicit TestHttpServer(Handler handler, const char* address = "127.0.0.1")
      : handler_(std::move(handler)), address_(address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port is left at zero, so the kernel picks a free port, which getsockname reads back
    // below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    // The socket is closed here before throwing, because a constructor that throws never runs the
    // destructor.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
      ::close(fd_);
      throw std::runtime_error(std::string("cannot listen on ") + address);
    }
    socklen_t length = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once fd_ and port_ are set.
    thread_ = std::thread([this] { serve(); });
  }

  ~TestHttpServer() {
    {
      // stopping_ is set under the mutex so a handler blocked on a stall sees it when it is
      // notified. The thread is joined before the socket closes so serve never polls a closed
      // descriptor.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    ::close(fd_);
  }

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path = "/") const {
    return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
  }

  std::vector<ReceivedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The counter is atomic because the serve thread increments it while the test reads it.
  int connections() const { return connections_.load(); }

 private:
  bool stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void serve() {
    while (!stopping()) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms timeout makes the loop recheck stopping() often enough that the destructor's
      // join returns promptly.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      handle(client);
      ::close(client);
    }
  }

  // Reads until `predicate(buffer)` or the peer closes or 5 s pass.
  template <typename Done>
  bool read_until(int client, std::string& buffer, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char chunk[4096];
    while (!done(buffer)) {
      // Checking stopping() lets the destructor end a slow read instead of waiting out the 5 s.
      if (std::chrono::steady_clock::now() > deadline || stopping()) return false;
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const auto n = ::recv(client, chunk, sizeof chunk, 0);
      // Zero means the peer closed the connection; a negative value is an error.
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }

  void handle(int client) {
    std::string buffer;
    // A head with no blank line ending it is dropped without being recorded.
    if (!read_until(client, buffer, [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; })) {
      return;
    }
    const auto head_end = buffer.find("\r\n\r\n");
    ReceivedRequest request;
    std::size_t line_start = 0;
    bool first = true;
    // The request line splits at its first two spaces, so "GET /a HTTP/1.1" gives method GET and
    // target /a.
    while (line_start < head_end) {
      auto line_end = buffer.find("\r\n", line_start);
      std::string line = buffer.substr(line_start, line_end - line_start);
      line_start = line_end + 2;
      if (first) {
        first = false;
        const auto a = line.find(' ');
        const auto b = line.find(' ', a + 1);
        request.method = line.substr(0, a);
        request.target = line.substr(a + 1, b - a - 1);
        continue;
      }
      // Each header line splits at its first colon, and leading spaces of the value are dropped.
      // For example, "Content-Length: 5" gives the name Content-Length and the value 5.
      const auto colon = line.find(':');
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers.emplace_back(line.substr(0, colon), value);
    }
    std::size_t length = 0;
    // Without a Content-Length header the body is empty.
    if (auto text = request.header("content-length"); !text.empty()) length = std::stoul(text);
    const std::size_t body_start = head_end + 4;
    // The result is ignored: if the peer closes early, substr keeps only what arrived. For
    // example, with head_end 40 the body starts at 44.
    read_until(client, buffer, [&](const std::string& b) { return b.size() >= body_start + length; });
    request.body = buffer.substr(body_start, length);
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the handler runs, so a stalled request still shows up in
      // requests().
      requests_.push_back(request);
    }

    const CannedResponse response = handler_(request);
    if (response.stall) {
      std::unique_lock lock(mutex_);
      // The wait releases mutex_, so requests() still works while stalled. Returning without
      // sending lets serve close the client.
      wake_.wait(lock, [&] { return stopping_; });
      return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(response.status) +
                      (response.reason.empty() ? "" : " " + response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    // A HEAD request gets the body's Content-Length but no body.
    if (request.method != "HEAD") out += response.body;
    std::size_t sent = 0;
    while (sent < out.size()) {
      // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
      // the test process. The loop resends until every byte is written.
      const auto n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }

  Handler handler_;
  std::string address_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<ReceivedRequest> requests_;
  std::atomic<int> connections_{0};
};

}  // namespace calvex::shell::testing
