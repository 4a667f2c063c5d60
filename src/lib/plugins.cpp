#include "lib/plugins.hpp"

namespace calvex::lib {

void register_plugins(shell::Builder&) {
  // HTTP client, opener, file system, dialog: registered here in this order
  // once the framework provides them.
}

}  // namespace calvex::lib
