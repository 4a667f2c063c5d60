#pragma once
// The `calvex` scheme (embedded pages under their policy) and the `ipc`
// scheme (page calls) on a web context.

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

class GtkRuntime;

void register_scheme_handlers(WebKitWebContext* context, GtkRuntime& runtime);

}  // namespace calvex::shell::gtk
