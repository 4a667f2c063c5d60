#include "shell/plugins/http/transfer.hpp"

#include <libsoup/soup.h>

#include <memory>

#include "shell/plugins/http/base64.hpp"
#include "shell/plugins/http/env_proxy.hpp"
#include "shell/plugins/http/redirect.hpp"
#include "shell/plugins/http/transfer_watchdog.hpp"

namespace calvex::shell {

namespace {

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectDeleter>;

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

struct BytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

struct StringDeleter {
  void operator()(char* text) const { g_free(text); }
};

std::string percent_decoded(std::string_view text) {
  std::unique_ptr<char, StringDeleter> decoded(
      g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr));
  return decoded ? std::string(decoded.get()) : std::string(text);
}

// The address on the wire: user-info goes as an Authorization header, the
// fragment stays here.
std::string wire_address(const ParsedUrl& url) {
  return url.scheme + "://" + url.host + (url.port ? ":" + std::to_string(*url.port) : "") +
         url.path + (url.query.empty() ? "" : "?" + url.query);
}

// "user:password@" in the address is sent as Basic credentials up front,
// unless the page sets its own Authorization.
void add_user_info(const HttpRequest& request, SoupMessageHeaders* headers) {
  const auto& text = request.url.text;
  const auto authority = text.find("://") + 3;
  const auto at = text.find('@', authority);
  if (at == std::string::npos || at > text.find('/', authority) ||
      has_header(request.headers, "authorization")) {
    return;
  }
  const std::string user_info = text.substr(authority, at - authority);
  const auto colon = user_info.find(':');
  const std::string plain = percent_decoded(user_info.substr(0, colon)) + ":" +
                            (colon == std::string::npos ? "" : percent_decoded(user_info.substr(colon + 1)));
  soup_message_headers_append(headers, "Authorization",
                              ("Basic " + base64_encode(std::vector<std::uint8_t>(plain.begin(), plain.end()))).c_str());
}

Object<SoupMessage> build_message(const HttpRequest& request) {
  Object<SoupMessage> message(soup_message_new(request.method.c_str(), wire_address(request.url).c_str()));
  if (!message) return message;
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);  // each hop is checked here
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  for (const auto& [name, value] : request.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  add_user_info(request, headers);
  if (request.body || request.method == "POST") {
    static const std::vector<std::uint8_t> none;
    const auto& body = request.body ? *request.body : none;
    std::unique_ptr<GBytes, BytesDeleter> bytes(g_bytes_new(body.data(), body.size()));
    // No type given: the page's Content-Type header, if any, stays the only one.
    soup_message_set_request_body_from_bytes(message.get(), nullptr, bytes.get());
  }
  return message;
}

HttpHeaders response_headers(SoupMessage* message) {
  HttpHeaders headers;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) headers.emplace_back(name, value);
  return headers;
}

class Transfer {
 public:
  Transfer(const std::atomic<bool>& cancelled, const HttpLimits& limits)
      : cancelled_(cancelled),
        cancellable_(g_cancellable_new()),
        limits_(limits),
        watchdog_(cancellable_.get(), cancelled, limits.connect_timeout, limits.total_timeout),
        session_(soup_session_new()) {
    // No shared credentials, cookies or desktop proxy settings: the page
    // sends what it means to send.
    soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_AUTH_MANAGER);
    Object<GProxyResolver> proxy(proxy_resolver_from_environment());
    soup_session_set_proxy_resolver(session_.get(), proxy.get());
    // A transfer that moves nothing for this long has stalled.
    soup_session_set_timeout(session_.get(), static_cast<guint>(limits.low_speed_time.count()));
  }

  std::expected<HttpResponse, std::string> run(HttpRequest request, const UrlScope& scope) {
    for (int hop = 0;; ++hop) {
      if (cancelled_) return std::unexpected(std::string(request_cancelled_text));
      if (stopped()) return failure(request.url, nullptr);
      if (auto allowed = scope.check(request.url.text); !allowed) {
        return std::unexpected(std::move(allowed.error()));
      }
      auto message = build_message(request);
      if (!message) return std::unexpected("error sending request for url (" + request.url.text + "): invalid address");
      watch_connection(message.get());

      GError* raw_error = nullptr;
      Object<GInputStream> stream(soup_session_send(session_.get(), message.get(), cancellable_.get(), &raw_error));
      Error error(raw_error);
      if (!stream) return failure(request.url, error.get());

      const long status = soup_message_get_status(message.get());
      const char* location = soup_message_headers_get_one(
          soup_message_get_response_headers(message.get()), "Location");
      if (is_redirect_status(status) && location) {
        // Closing skips the rest of the body: bounded by the watchdog too.
        g_input_stream_close(stream.get(), cancellable_.get(), nullptr);
        if (hop >= limits_.max_redirects) {
          return std::unexpected("too many redirects (more than " +
                                 std::to_string(limits_.max_redirects) + ") for url (" +
                                 request.url.text + ")");
        }
        auto target = redirect_target(request.url, location);
        if (!target) return std::unexpected(std::move(target.error()));
        follow_redirect(request, status, std::move(*target));
        continue;
      }

      HttpResponse response;
      response.status = status;
      if (const char* reason = soup_message_get_reason_phrase(message.get())) response.status_text = reason;
      response.url = request.url.text;
      response.headers = response_headers(message.get());
      if (auto read = read_body(stream.get(), request.url, response.body); !read) {
        return std::unexpected(std::move(read.error()));
      }
      return response;
    }
  }

 private:
  bool stopped() const { return watchdog_.stop() != TransferStop::none; }

  // The hop is connected once its connection is up or, on a reused one, its
  // request went out.
  void watch_connection(SoupMessage* message) {
    watchdog_.hop_started();
    g_signal_connect(message, "network-event",
                     G_CALLBACK(+[](SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer self) {
                       if (event == G_SOCKET_CLIENT_COMPLETE) static_cast<TransferWatchdog*>(self)->connected();
                     }),
                     &watchdog_);
    g_signal_connect(message, "wrote-headers", G_CALLBACK(+[](SoupMessage*, gpointer self) {
                       static_cast<TransferWatchdog*>(self)->connected();
                     }),
                     &watchdog_);
  }

  std::unexpected<std::string> failure(const ParsedUrl& url, const GError* error) const {
    switch (watchdog_.stop()) {
      case TransferStop::cancelled:
        return std::unexpected(std::string(request_cancelled_text));
      case TransferStop::timed_out:
        return std::unexpected("error sending request for url (" + url.text + "): operation timed out");
      case TransferStop::none:
        break;
    }
    return std::unexpected("error sending request for url (" + url.text + "): " +
                           (error ? error->message : "unknown error"));
  }

  // Location is resolved against the address that answered.
  static std::expected<ParsedUrl, std::string> redirect_target(const ParsedUrl& base, const char* location) {
    GError* raw_error = nullptr;
    std::unique_ptr<char, StringDeleter> resolved(
        g_uri_resolve_relative(base.text.c_str(), location, G_URI_FLAGS_ENCODED, &raw_error));
    Error error(raw_error);
    if (!resolved) {
      return std::unexpected("invalid redirect location \"" + std::string(location) + "\" from " + base.text);
    }
    return parse_url(resolved.get());
  }

  std::expected<void, std::string> read_body(GInputStream* stream, const ParsedUrl& url,
                                             std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> chunk(64 * 1024);
    while (true) {
      GError* raw_error = nullptr;
      const gssize got = g_input_stream_read(stream, chunk.data(), chunk.size(), cancellable_.get(), &raw_error);
      Error error(raw_error);
      if (got < 0) return failure(url, error.get());
      if (got == 0) break;
      if (body.size() + static_cast<std::size_t>(got) > limits_.max_body_bytes) {
        return std::unexpected("response body of " + url.text + " exceeds the limit of " +
                               std::to_string(limits_.max_body_bytes) + " bytes");
      }
      body.insert(body.end(), chunk.begin(), chunk.begin() + got);
    }
    g_input_stream_close(stream, cancellable_.get(), nullptr);
    return {};
  }

  const std::atomic<bool>& cancelled_;
  Object<GCancellable> cancellable_;
  HttpLimits limits_;
  TransferWatchdog watchdog_;  // stops before the cancellable goes
  Object<SoupSession> session_;  // last: gone with its messages before the watchdog they report to
};

}  // namespace

std::expected<HttpResponse, std::string> perform_http_request(HttpRequest request,
                                                              const UrlScope& scope,
                                                              const std::atomic<bool>& cancelled,
                                                              const HttpLimits& limits) {
  Transfer transfer(cancelled, limits);
  return transfer.run(std::move(request), scope);
}

}  // namespace calvex::shell
