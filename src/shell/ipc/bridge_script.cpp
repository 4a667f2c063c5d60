/*
 * Appends to the bridge function a call with both labels as one JSON object, then the plugin
 * scripts.
 */
#include "shell/ipc/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace calvex::shell {

std::string page_start_script(std::string_view window_label, std::string_view webview_label,
                              std::string_view plugin_scripts) {
  const nlohmann::ordered_json metadata = {{"windowLabel", std::string(window_label)},
                                           {"webviewLabel", std::string(webview_label)}};
  std::string script(bridge_source());
  // Non-ASCII is escaped, and invalid UTF-8 in a label is replaced instead of making dump throw.
  script += "(" + metadata.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) +
            ");\n";
  script += plugin_scripts;
  return script;
}

}  // namespace calvex::shell
