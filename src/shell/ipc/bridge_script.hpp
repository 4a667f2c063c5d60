#pragma once
// The bridge script (bridge.js, compiled into the program) that defines
// window.__CALVEX_INTERNALS__ in the top frame of the program's own pages.

#include <string>
#include <string_view>

namespace calvex::shell {

// The source of bridge.js: one function expression taking the page metadata.
std::string_view bridge_source();

// The document-start script of one web view: the bridge called with its
// labels, followed by `plugin_scripts`.
std::string page_start_script(std::string_view window_label, std::string_view webview_label,
                              std::string_view plugin_scripts);

}  // namespace calvex::shell
