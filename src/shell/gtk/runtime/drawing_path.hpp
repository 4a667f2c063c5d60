#pragma once
// How the web engine draws. With a GPU it composites with hardware GL. Without
// one (a virtual display, a server, a virtual machine) its GL would run in
// Mesa's software rasteriser, which costs several times the CPU of drawing
// through shared memory: the program then asks for shared memory itself.

#include <webkit2/webkit2.h>

#include <filesystem>

namespace calvex::shell::gtk {

// Whether `dri` holds a render node (renderD*) this process can open: the
// device hardware GL draws with.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

// Without a render node, switches the engine to shared-memory drawing unless
// the user chose a way already (the engine's own variable set). Call before
// any thread starts: it changes the environment the web processes inherit.
void choose_drawing_path(const std::filesystem::path& dri = "/dev/dri");

// Whether the engine draws without compositing layers (shared memory, or
// compositing switched off): then whatever moves is repainted with all that lies
// under it, in software, on the page's own thread.
bool draws_without_layers();

// Tells our own page, as its root's data-drawing="software", that it is drawn
// without layers, so its endless decorations can take the cheaper form.
void tell_app_page_how_it_is_drawn(WebKitUserContentManager* content);

}  // namespace calvex::shell::gtk
