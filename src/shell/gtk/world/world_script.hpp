#pragma once
// Scripts of ours that watch a page from a script world of their own: the
// page can neither see nor change what they read (`location`, the events'
// `isTrusted`), nor post on their channel in their name.

#include <expected>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace calvex::shell::gtk {

struct WorldScript {
  const char* world;    // the script world, ours alone
  const char* channel;  // the message handler it posts to, registered in that world only
  std::string_view source;
  WebKitUserContentInjectedFrames frames;
  WebKitUserScriptInjectionTime time;
};

// Called with the script's message and the receiver add_world_script was given.
using WorldMessageHandler = void (*)(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer receiver);

// Opens the channel, connects `on_message` to it and adds the script, in that
// order, so that no message is sent before anyone listens. A `receiver` (a
// view, a widget) may go before the content manager: the handler is then
// disconnected with it. Nothing is added when the channel cannot be opened
// (its name is taken in that world).
std::expected<void, std::string> add_world_script(WebKitUserContentManager* content, const WorldScript& script,
                                                  WorldMessageHandler on_message, GObject* receiver);

}  // namespace calvex::shell::gtk
