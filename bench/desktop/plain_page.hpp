#pragma once
// The program's embedded assets plus one plain page, `/plain.html`: an empty
// document served like every page (its policy completed, the bridge injected),
// with nothing of the front end on it.

#include "shell/assets/table.hpp"

namespace calvex::bench {

inline constexpr const char* plain_page_url = "plain.html";

// The embedded assets with `/plain.html` added. The added storage lives until
// the process ends, as the embedded table does.
shell::WebAssets with_plain_page(shell::WebAssets assets);

}  // namespace calvex::bench
