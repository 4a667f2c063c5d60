#include "shell/gtk/downloads/download_gestures.hpp"

#include <string>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/world/world_script.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr const char* refused_key = "calvex-downloads-refused";
constexpr const char* gesture_world = "calvex-download-gestures";
constexpr const char* gesture_channel = "calvexDownloadGestures";

// In every frame, in a world of ours: the page can neither dispatch a key
// event that counts (its own are never trusted) nor post in this one's name.
// The listener is the first on the window, so no handler of the page stops
// the key before it is seen. The control is the innermost element, also
// inside a component's open shadow tree. A key typed into something that
// takes text is typing, whatever role the page gives it: seen as such where
// the element is in sight. An element that is a control only by its role may
// hide a text field in a closed shadow tree; its key counts only when it made
// no text input, which the engine reports out of any tree before the key's
// turn is over. A native control holds no such tree, and its key counts at
// once, before the page's own handler can start a download.
constexpr const char* activation_script = R"js((() => {
  const controls = 'button, select, summary, a[href], area[href], ' +
    'input[type="button" i], input[type="submit" i], input[type="reset" i], input[type="image" i], ' +
    'input[type="checkbox" i], input[type="radio" i], input[type="file" i], ' +
    '[role="button"], [role="link"], [role="menuitem"], [role="checkbox"], [role="tab"]';
  const nativeControls = 'button, select, summary, a[href], area[href], input';
  const pressable = new Set(['button', 'submit', 'reset', 'image', 'checkbox', 'radio', 'file']);
  const takesText = (element) =>
    element instanceof HTMLTextAreaElement ||
    (element instanceof HTMLInputElement && !pressable.has(element.type)) ||
    (element instanceof HTMLElement && element.isContentEditable);
  const post = () => window.webkit.messageHandlers.calvexDownloadGestures.postMessage(true);
  let typed = false;
  addEventListener('beforeinput', (event) => { if (event.isTrusted) typed = true; }, true);
  addEventListener('keydown', (event) => {
    if (!event.isTrusted || (event.key !== 'Enter' && event.key !== ' ')) return;
    const target = event.composedPath()[0];
    if (!(target instanceof Element) || !target.matches(controls) || takesText(target)) return;
    if (target.matches(nativeControls)) return post();
    typed = false;
    setTimeout(() => { if (!typed) post(); });
  }, true);
})();)js";

void accept_downloads(WebKitWebView* view) { g_object_set_data(G_OBJECT(view), refused_key, nullptr); }

gboolean on_press(GtkWidget* view, GdkEvent* event, gpointer) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN) accept_downloads(WEBKIT_WEB_VIEW(view));
  return FALSE;  // the page gets its input as always
}

void on_activation(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
  accept_downloads(WEBKIT_WEB_VIEW(view));
}

}  // namespace

void watch_download_gestures(WebKitWebView* view, WebKitUserContentManager* content) {
  for (const char* signal : {"button-press-event", "touch-event"}) {
    g_signal_connect(view, signal, G_CALLBACK(on_press), nullptr);
  }
  // Without the channel only presses lift a refusal: keys never do.
  if (auto added = add_world_script(content,
                                    {gesture_world, gesture_channel, activation_script,
                                     WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START},
                                    on_activation, G_OBJECT(view));
      !added) {
    g_warning("downloads: %s", added.error().c_str());
  }
}

void refuse_downloads_until_gesture(WebKitWebView* view) {
  if (view) g_object_set_data(G_OBJECT(view), refused_key, GINT_TO_POINTER(1));
}

bool downloads_refused(WebKitWebView* view) {
  return view && g_object_get_data(G_OBJECT(view), refused_key) != nullptr;
}

}  // namespace calvex::shell::gtk
