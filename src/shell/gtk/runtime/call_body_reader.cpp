#include "shell/gtk/runtime/call_body_reader.hpp"

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "shell/core/fatal.hpp"
#include "shell/ipc/body.hpp"

namespace calvex::shell::gtk {

namespace {

struct BodyRead {
  GObjectPtr<GObject> keep;
  GObjectPtr<GInputStream> stream;
  gsize limit;
  BodyReadEnds ends;
  BodyPieces body;

  // Keeps what arrived as it is; false when that broke the limit (and said so).
  bool take(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes) {
    if (body.size() + bytes.size() > limit) {
      ends.too_large();
      return false;
    }
    body.append(std::move(owner), bytes);
    return true;
  }
};

void read_next_turn(std::unique_ptr<BodyRead> state);

// Takes up to one chunk of what the stream holds without waiting. Returns the
// state when the body goes on beyond that (or the stream has to be waited
// for), nothing when one of the ends was called.
std::unique_ptr<BodyRead> take_available(std::unique_ptr<BodyRead> state) {
  GInputStream* stream = state->stream.get();
  if (!G_IS_POLLABLE_INPUT_STREAM(stream) ||
      !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
    return state;
  }
  std::array<std::uint8_t, 16 * 1024> chunk;
  for (gsize taken = 0; taken < body_chunk_bytes;) {
    GError* raw_error = nullptr;
    const gssize size = g_pollable_input_stream_read_nonblocking(
        G_POLLABLE_INPUT_STREAM(stream), chunk.data(), chunk.size(), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (size < 0 && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return state;
    if (size <= 0) {  // the end, or a stream that broke off: what arrived is the body
      state->ends.complete(std::move(state->body));
      return nullptr;
    }
    auto piece = std::make_shared<const std::vector<std::uint8_t>>(chunk.begin(), chunk.begin() + size);
    const std::span<const std::uint8_t> bytes(*piece);
    if (!state->take(std::move(piece), bytes)) return nullptr;
    taken += static_cast<gsize>(size);
  }
  return state;
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> state(static_cast<BodyRead*>(data));
  run_guarded([&] {
    GError* raw_error = nullptr;
    std::shared_ptr<GBytes> bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error),
                                  [](GBytes* b) { if (b) g_bytes_unref(b); });
    GErrorPtr error(raw_error);
    gsize size = 0;
    const auto* data = bytes ? static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
    if (size == 0) {  // the end, or a stream that broke off: what arrived is the body
      state->ends.complete(std::move(state->body));
      return;
    }
    // The piece is the engine's own buffer, kept rather than copied.
    if (state->take(std::move(bytes), {data, size})) read_next_turn(std::move(state));
  });
}

// One chunk in a later turn of the loop (the stream's own asynchronous read).
void read_next_turn(std::unique_ptr<BodyRead> state) {
  GInputStream* stream = state->stream.get();
  g_input_stream_read_bytes_async(stream, body_chunk_bytes, G_PRIORITY_DEFAULT, nullptr, on_chunk,
                                  state.release());
}

}  // namespace

void read_body_stream(GObjectPtr<GObject> keep, GObjectPtr<GInputStream> stream, gsize limit,
                      BodyReadEnds ends) {
  auto state = std::make_unique<BodyRead>(
      BodyRead{std::move(keep), std::move(stream), limit, std::move(ends), {}});
  // Most bodies are small and already here: answering them in this turn saves
  // the loop a wake-up per read.
  if (auto rest = take_available(std::move(state))) read_next_turn(std::move(rest));
}

void read_call_body(GObjectPtr<WebKitURISchemeRequest> request, PendingIpcCall call) {
  auto stream =
      GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request.get()));
  if (!stream) return std::move(call).complete({});
  auto shared = std::make_shared<PendingIpcCall>(std::move(call));
  read_body_stream(GObjectPtr<GObject>::retain(G_OBJECT(request.get())), std::move(stream),
                   max_call_body_bytes,
                   {.complete = [shared](BodyPieces body) { std::move(*shared).complete(std::move(body)); },
                    .too_large = [shared] { std::move(*shared).too_large(); }});
}

}  // namespace calvex::shell::gtk
