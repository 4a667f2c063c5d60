/*
 * Reads a call's request body one chunk at a time on the main loop, then hands the bytes to the
 * pending call. A single heap BodyRead carries the request, stream, call and bytes between reads.
 * read_next releases its ownership into the async read, and on_chunk takes it back, so one read at
 * a time owns it.
 */
#include "shell/gtk/call_body_reader.hpp"

#include <memory>
#include <vector>

#include "shell/core/fatal.hpp"
#include "shell/ipc/body.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr gsize chunk_size = 256 * 1024;

struct BodyRead {
  GObjectPtr<WebKitURISchemeRequest> request;  // keeps the stream's source alive
  GObjectPtr<GInputStream> stream;
  PendingIpcCall call;
  std::vector<std::uint8_t> body;
};

void read_next(std::unique_ptr<BodyRead> state);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> state(static_cast<BodyRead*>(data));
  run_guarded([&] {
    GError* raw_error = nullptr;
    GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error));
    GErrorPtr error(raw_error);
    const gsize size = bytes ? g_bytes_get_size(bytes.get()) : 0;
    if (size == 0) {  // the end, or a stream that broke off: what arrived is the body
      std::move(state->call).complete(state->body);
      return;
    }
    // The check comes before appending, so the buffer never grows past max_call_body_bytes. The
    // call is answered as too large, and the state is freed without reading further.
    if (state->body.size() + size > max_call_body_bytes) {
      std::move(state->call).too_large();
      return;
    }
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), nullptr));
    state->body.insert(state->body.end(), data, data + size);
    read_next(std::move(state));
  });
}

void read_next(std::unique_ptr<BodyRead> state) {
  GInputStream* stream = state->stream.get();
  g_input_stream_read_bytes_async(stream, chunk_size, G_PRIORITY_DEFAULT, nullptr, on_chunk,
                                  state.release());
}

}  // namespace

void read_call_body(GObjectPtr<WebKitURISchemeRequest> request, PendingIpcCall call) {
  auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request.get()));
  // A request without a body completes with an empty one.
  if (!stream) return std::move(call).complete({});
  read_next(std::make_unique<BodyRead>(
      BodyRead{std::move(request), std::move(stream), std::move(call), {}}));
}

}  // namespace calvex::shell::gtk
