#pragma once
// Downloads of blob: and data: URLs from the page's frames. The engine checks a
// frame's navigation against the page's frame-src before it asks whether the
// navigation is a download, so a `<a download>` of a Blob or a data: URL that a
// framed page clicks never reaches the download handling while the policy names
// only http: and https:. The page's policy therefore admits blob: and data: in
// its frames, and a script of our own keeps them from being shown there: as
// documents they stay refused, as downloads they ask where to save.

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

// `policy` with blob: and data: added to its frame-src directive; a policy
// without frame-src is left as it is.
std::string admit_frame_downloads(std::string_view policy);

// A blob: or data: document in a frame of the top page is emptied before any of
// it is parsed or run. Frames further down belong to the framed page's own
// policy and are left alone.
void refuse_blob_and_data_frame_documents(WebKitUserContentManager* content);

}  // namespace calvex::shell::gtk
