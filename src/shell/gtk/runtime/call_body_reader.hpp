#pragma once
// An allowed page call's body, read from its scheme request without blocking
// the main loop: what the stream already holds (a page's call body is in
// memory) is taken in the turn the request arrives, up to one chunk; the rest
// is read a chunk per turn, so a large body never holds the window. Each
// chunk is kept as the piece it came in, never copied onto what came before.
// Reading stops at the size limit.

#include <gio/gio.h>

#include <cstdint>
#include <functional>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/ipc/body_pieces.hpp"
#include "shell/ipc/endpoint.hpp"

namespace calvex::shell::gtk {

// Bytes taken in one turn of the main loop.
inline constexpr gsize body_chunk_bytes = 256 * 1024;

struct BodyReadEnds {
  // The whole body (a stream that broke off ends it: what arrived is the body).
  std::move_only_function<void(BodyPieces)> complete;
  // More than `limit` bytes arrived.
  std::move_only_function<void()> too_large;
};

// Reads `stream` to its end on the main loop; `keep` stays referenced until
// then (the stream's source). Exactly one of the ends is called, possibly
// before this returns.
void read_body_stream(GObjectPtr<GObject> keep, GObjectPtr<GInputStream> stream, gsize limit,
                      BodyReadEnds ends);

void read_call_body(GObjectPtr<WebKitURISchemeRequest> request, PendingIpcCall call);

}  // namespace calvex::shell::gtk
