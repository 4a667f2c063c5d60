/*
 * Adds a world script to a content manager: first it registers the script's channel in the
 * script's world, then connects the message handler, then adds the script. The result is an error
 * only when the channel is already registered in that world; in that case nothing is connected or
 * added.
 */
#include "shell/gtk/world/world_script.hpp"

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

std::expected<void, std::string> add_world_script(WebKitUserContentManager* content, const WorldScript& script,
                                                  WorldMessageHandler on_message, GObject* receiver) {
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, script.channel,
                                                                             script.world)) {
    return std::unexpected("the channel `" + std::string(script.channel) + "` is taken in its world");
  }
  // The detail after "::" restricts the connection to messages on this channel.
  const std::string signal = std::string("script-message-received::") + script.channel;
  if (receiver) {
    // g_signal_connect_object ties the connection to the receiver. Without a receiver, the handler
    // gets null and stays connected as long as the manager does.
    g_signal_connect_object(content, signal.c_str(), G_CALLBACK(on_message), receiver, GConnectFlags{});
  } else {
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), nullptr);
  }
  // The source is copied by the engine; it need not be terminated where it ends.
  const std::string source(script.source);
  UserScriptPtr user_script(
      webkit_user_script_new_for_world(source.c_str(), script.frames, script.time, script.world, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, user_script.get());
  return {};
}

}  // namespace calvex::shell::gtk
