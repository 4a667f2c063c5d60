#include "shell/gtk/frame/frame_downloads.hpp"

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

// Runs in a script world of its own, so the framed page neither sees nor
// replaces it. Stopping the load at document start leaves nothing parsed; the
// frame keeps an empty document of the blob's or data's own origin.
constexpr const char* refusal_script = R"js((() => {
  if (window === window.top || window.parent !== window.top) return;
  if (location.protocol !== 'blob:' && location.protocol !== 'data:') return;
  window.stop();
  document.replaceChildren();
})();)js";

constexpr const char* refusal_world = "calvex-frame-documents";

}  // namespace

void refuse_blob_and_data_frame_documents(WebKitUserContentManager* content) {
  UserScriptPtr script(webkit_user_script_new_for_world(
      refusal_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      refusal_world, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace calvex::shell::gtk
