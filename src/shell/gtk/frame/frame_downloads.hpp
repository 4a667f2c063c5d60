#pragma once
// Downloads of blob: and data: URLs from the page's frames. The engine checks a
// frame's navigation against the page's frame-src before it asks whether the
// navigation is a download, so a `<a download>` of a Blob or a data: URL that a
// framed page clicks never reaches the download handling while the policy names
// only http: and https:. The page's policy is therefore served with these
// sources in its frame-src (the asset server's completion), and a script of our
// own keeps them from being shown there: as documents they stay refused, as
// downloads they ask where to save.

#include <array>
#include <string_view>

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

// What the served policy admits in the page's frames beside what it configures.
inline constexpr std::array<std::string_view, 2> frame_download_sources{"blob:", "data:"};

// A blob: or data: document in a frame of the top page is emptied before any of
// it is parsed or run. Frames further down belong to the framed page's own
// policy and are left alone.
void refuse_blob_and_data_frame_documents(WebKitUserContentManager* content);

}  // namespace calvex::shell::gtk
