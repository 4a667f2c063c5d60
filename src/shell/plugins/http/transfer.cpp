#include "shell/plugins/http/transfer.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "shell/glib_ptr.hpp"
#include "shell/plugins/http/base64.hpp"
#include "shell/plugins/http/env_proxy.hpp"
#include "shell/plugins/http/redirect.hpp"

namespace calvex::shell {

namespace {

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectDeleter>;

std::string percent_decoded(std::string_view text) {
  GCharPtr decoded(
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
    GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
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

struct SourceDeleter {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using Timer = std::unique_ptr<GSource, SourceDeleter>;

enum class Stop { none, cancelled, timed_out };

// Reads at most this much per call.
constexpr std::size_t read_chunk_bytes = 64u << 10;

class HttpTransfer final : public TransferControl, public std::enable_shared_from_this<HttpTransfer> {
 public:
  HttpTransfer(TransferLoop& loop, HttpRequest request, UrlScope scope, const HttpLimits& limits,
               std::shared_ptr<BodyBudget> budget, HeadDone on_head)
      : loop_(loop),
        request_(std::move(request)),
        scope_(std::move(scope)),
        limits_(limits),
        budget_(std::move(budget)),
        on_head_(std::move(on_head)),
        cancellable_(g_cancellable_new()) {}

  // Loop thread (see start_http_transfer).
  ~HttpTransfer() override {
    if (message_) g_signal_handlers_disconnect_by_data(message_.get(), this);
    close_connection();
    message_.reset();
    session_.reset();
    budget_->forget(id_);
    if (accounted_ > 0) budget_->remove(accounted_);
    if (begun_) loop_.transfer_ended();
  }

  void cancel() override {
    loop_.post([self = shared_from_this()] { self->stop(Stop::cancelled); });
  }

  void read_body(BodyDone done) override {
    loop_.post([self = shared_from_this(), done = std::move(done)]() mutable {
      self->begin_reading(std::move(done));
    });
  }

  void begin() {
    begun_ = true;
    loop_.transfer_started();
    // No shared credentials, cookies or desktop proxy settings: the page
    // sends what it means to send.
    session_.reset(soup_session_new());
    soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_AUTH_MANAGER);
    Object<GProxyResolver> proxy(proxy_resolver_from_environment());
    soup_session_set_proxy_resolver(session_.get(), proxy.get());
    // A socket that moves nothing for this long has stalled.
    soup_session_set_timeout(session_.get(), static_cast<guint>(limits_.low_speed_time.count()));
    total_timer_ = timer(limits_.total_timeout, [](HttpTransfer& self) { self.stop(Stop::timed_out); });
    send_hop();
  }

 private:
  using Keep = std::shared_ptr<HttpTransfer>;

  // A one-shot timer on the loop; gone with the transfer.
  Timer timer(std::chrono::milliseconds after, void (*fire)(HttpTransfer&)) {
    struct Fire {
      HttpTransfer* self;
      void (*fire)(HttpTransfer&);
    };
    GSource* source = g_timeout_source_new(static_cast<guint>(std::min<std::int64_t>(after.count(), G_MAXUINT)));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          const auto* call = static_cast<Fire*>(data);
          // Nobody holds the transfer any more: its deletion is on its way.
          const Keep keep = call->self->weak_from_this().lock();
          if (keep) call->fire(*keep);
          return G_SOURCE_REMOVE;
        },
        new Fire{this, fire}, [](gpointer data) { delete static_cast<Fire*>(data); });
    g_source_attach(source, loop_.context());
    return Timer(source);
  }

  bool finished() const { return error_.has_value() || body_done_; }

  // Aborting ends the message's I/O first, so that letting go of an unread
  // stream cannot wait for the rest of its body.
  void close_connection() {
    g_cancellable_cancel(cancellable_.get());
    if (session_) soup_session_abort(session_.get());
    stream_.reset();
  }

  void stop(Stop reason) {
    if (finished()) return;
    if (stop_ == Stop::none) stop_ = reason;
    g_cancellable_cancel(cancellable_.get());
    // A pending operation reports the stop itself; a body waiting for the
    // page has none.
    if (!op_pending_) fail(failure_text(nullptr));
  }

  void send_hop() {
    if (stop_ != Stop::none) return fail(failure_text(nullptr));
    if (auto allowed = scope_.check(request_.url.text); !allowed) return fail(std::move(allowed.error()));
    if (message_) g_signal_handlers_disconnect_by_data(message_.get(), this);
    message_ = build_message(request_);
    if (!message_) return fail("error sending request for url (" + request_.url.text + "): invalid address");
    watch_connection();
    op_pending_ = true;
    soup_session_send_async(
        session_.get(), message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Keep> keep(static_cast<Keep*>(data));
          GError* raw_error = nullptr;
          Object<GInputStream> stream(soup_session_send_finish(SOUP_SESSION(source), result, &raw_error));
          const GErrorPtr error(raw_error);
          (*keep)->sent(std::move(stream), error.get());
        },
        new Keep(shared_from_this()));
  }

  // The hop has connect_timeout to get connected: its connection is up or,
  // on a reused one, its request went out.
  void watch_connection() {
    connect_timer_ = timer(limits_.connect_timeout, [](HttpTransfer& self) { self.stop(Stop::timed_out); });
    g_signal_connect(message_.get(), "network-event",
                     G_CALLBACK(+[](SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer self) {
                       if (event == G_SOCKET_CLIENT_COMPLETE) static_cast<HttpTransfer*>(self)->connect_timer_.reset();
                     }),
                     this);
    g_signal_connect(message_.get(), "wrote-headers", G_CALLBACK(+[](SoupMessage*, gpointer self) {
                       static_cast<HttpTransfer*>(self)->connect_timer_.reset();
                     }),
                     this);
  }

  void sent(Object<GInputStream> stream, const GError* error) {
    op_pending_ = false;
    if (finished()) return;
    if (!stream) return fail(failure_text(error));
    connect_timer_.reset();

    const long status = soup_message_get_status(message_.get());
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message_.get()), "Location");
    if (is_redirect_status(status) && location) {
      if (hop_ >= limits_.max_redirects) {
        return fail("too many redirects (more than " + std::to_string(limits_.max_redirects) + ") for url (" +
                    request_.url.text + ")");
      }
      auto target = redirect_target(request_.url, location);
      if (!target) return fail(std::move(target.error()));
      follow_redirect(request_, status, std::move(*target));
      ++hop_;
      // Closing skips the rest of the redirect's body, without waiting on the
      // loop; bounded by the time limit too.
      op_pending_ = true;
      g_input_stream_close_async(
          stream.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
          [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Keep> keep(static_cast<Keep*>(data));
            g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
            auto& self = **keep;
            self.op_pending_ = false;
            if (!self.finished()) self.send_hop();
          },
          new Keep(shared_from_this()));
      return;
    }

    HttpResponse head;
    head.status = status;
    if (const char* reason = soup_message_get_reason_phrase(message_.get())) head.status_text = reason;
    head.url = request_.url.text;
    head.headers = response_headers(message_.get());
    stream_ = std::move(stream);
    auto on_head = std::move(on_head_);
    on_head(std::move(head));
    read_more();
  }

  void begin_reading(BodyDone done) {
    if (reader_) return;  // the table lets a body be read once
    reader_ = std::move(done);
    budget_->start_reading(id_);
    // Room for the announced length up front (untouched room costs no
    // memory): the body is not copied over and over as it grows.
    const auto announced =
        message_ ? soup_message_headers_get_content_length(soup_message_get_response_headers(message_.get())) : 0;
    if (!finished() && announced > 0) {
      body_.reserve(std::min<std::size_t>(static_cast<std::size_t>(announced), limits_.max_body_bytes));
    }
    if (finished()) return deliver();
    read_more();
  }

  // Reads on while the page wants the body or its window has room, and the
  // page's budget allows; otherwise waits, and the server with it.
  void read_more() {
    if (finished() || op_pending_ || !stream_) return;
    const bool reading = reader_ != nullptr;
    // One byte past the limit tells a body that is too large.
    const std::size_t wanted = reading ? limits_.max_body_bytes + 1 - body_.size()
                                       : limits_.unread_window - std::min(limits_.unread_window, body_.size());
    if (wanted == 0) return;
    auto resume = [weak = weak_from_this(), &loop = loop_] {
      loop.post([weak] {
        if (auto self = weak.lock()) self->read_more();
      });
    };
    if (!budget_->may_grow_or_wait(id_, reading, std::move(resume))) return;
    op_pending_ = true;
    g_input_stream_read_bytes_async(
        stream_.get(), std::min(wanted, read_chunk_bytes), G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Keep> keep(static_cast<Keep*>(data));
          GError* raw_error = nullptr;
          GBytesPtr bytes(
              g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error));
          const GErrorPtr error(raw_error);
          (*keep)->got(bytes.get(), error.get());
        },
        new Keep(shared_from_this()));
  }

  void got(GBytes* bytes, const GError* error) {
    op_pending_ = false;
    if (finished()) return;
    if (!bytes) return fail(failure_text(error));
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
      body_done_ = true;
      total_timer_.reset();
      stream_.reset();  // at its end: closing waits for nothing
      if (reader_) deliver();
      return;
    }
    if (body_.size() + size > limits_.max_body_bytes) {
      return fail("response body of " + request_.url.text + " exceeds the limit of " +
                  std::to_string(limits_.max_body_bytes) + " bytes");
    }
    body_.insert(body_.end(), data, data + size);
    budget_->add(size);
    accounted_ += size;
    read_more();
  }

  // The page's read ends: with the body, or with the transfer's error.
  void deliver() {
    auto done = std::move(reader_);
    reader_ = [](std::expected<ReadBody, std::string>) {};  // read once
    budget_->stop_reading(id_);
    if (error_) return done(std::unexpected(*error_));
    ReadBody out{std::move(body_), BodyBudget::Hold(budget_, std::exchange(accounted_, 0))};
    body_ = {};
    done(std::move(out));
  }

  void fail(std::string error) {
    if (finished()) return;
    error_ = std::move(error);
    close_connection();
    total_timer_.reset();
    connect_timer_.reset();
    body_ = {};
    if (accounted_ > 0) budget_->remove(std::exchange(accounted_, 0));
    if (on_head_) {
      auto on_head = std::move(on_head_);
      return on_head(std::unexpected(*error_));
    }
    if (reader_) deliver();
  }

  std::string failure_text(const GError* error) const {
    switch (stop_) {
      case Stop::cancelled:
        return std::string(request_cancelled_text);
      case Stop::timed_out:
        return "error sending request for url (" + request_.url.text + "): operation timed out";
      case Stop::none:
        break;
    }
    return "error sending request for url (" + request_.url.text + "): " + (error ? error->message : "unknown error");
  }

  // Location is resolved against the address that answered.
  static std::expected<ParsedUrl, std::string> redirect_target(const ParsedUrl& base, const char* location) {
    GError* raw_error = nullptr;
    GCharPtr resolved(
        g_uri_resolve_relative(base.text.c_str(), location, G_URI_FLAGS_ENCODED, &raw_error));
    GErrorPtr error(raw_error);
    if (!resolved) {
      return std::unexpected("invalid redirect location \"" + std::string(location) + "\" from " + base.text);
    }
    return parse_url(resolved.get());
  }

  static BodyBudget::ReaderId next_id() {
    static std::atomic<BodyBudget::ReaderId> next{1};
    return next++;
  }

  TransferLoop& loop_;
  HttpRequest request_;
  const UrlScope scope_;
  const HttpLimits limits_;
  const std::shared_ptr<BodyBudget> budget_;
  const BodyBudget::ReaderId id_ = next_id();
  HeadDone on_head_;  // empty once the head (or the error) went out
  BodyDone reader_;   // set once the page reads the body
  Object<GCancellable> cancellable_;
  Object<SoupSession> session_;
  Object<SoupMessage> message_;
  Object<GInputStream> stream_;  // the final response's body
  Timer total_timer_;
  Timer connect_timer_;
  int hop_ = 0;
  bool begun_ = false;
  bool op_pending_ = false;
  bool body_done_ = false;
  Stop stop_ = Stop::none;
  std::optional<std::string> error_;
  std::vector<std::uint8_t> body_;
  std::size_t accounted_ = 0;  // of body_, counted in the budget
};

}  // namespace

std::shared_ptr<TransferControl> start_http_transfer(TransferLoop& loop, HttpRequest request, UrlScope scope,
                                                     const HttpLimits& limits,
                                                     std::shared_ptr<BodyBudget> budget, HeadDone on_head) {
  // Its GLib objects belong to the loop's thread: the transfer ends there,
  // whoever lets go of it last.
  std::shared_ptr<HttpTransfer> transfer(
      new HttpTransfer(loop, std::move(request), std::move(scope), limits, std::move(budget), std::move(on_head)),
      [&loop](HttpTransfer* t) {
        if (loop.on_loop_thread()) {
          delete t;
        } else {
          loop.post([t] { delete t; });
        }
      });
  loop.post([transfer] { transfer->begin(); });
  return transfer;
}

}  // namespace calvex::shell
