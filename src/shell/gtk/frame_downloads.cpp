#include "shell/gtk/frame_downloads.hpp"

#include <array>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"

namespace calvex::shell::gtk {

namespace {

constexpr std::string_view frame_src_name = "frame-src";
constexpr std::array<std::string_view, 2> download_sources{"blob:", "data:"};

std::string_view without_blanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool same_token(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether the directive's source list already names `source`.
bool source_listed(std::string_view sources, std::string_view source) {
  while (!sources.empty()) {
    const auto blank = sources.find_first_of(" \t\r\n\f");
    if (same_token(sources.substr(0, blank), source)) return true;
    if (blank == std::string_view::npos) break;
    sources = without_blanks(sources.substr(blank));
  }
  return false;
}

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

std::string admit_frame_downloads(std::string_view policy) {
  // Directives are separated by ';' and named by their first token; the first
  // one of a name is the one in force.
  std::vector<std::string> directives;
  for (std::size_t from = 0;;) {
    const auto semicolon = policy.find(';', from);
    directives.emplace_back(policy.substr(from, semicolon - from));
    if (semicolon == std::string_view::npos) break;
    from = semicolon + 1;
  }
  for (auto& directive : directives) {
    const std::string_view body = without_blanks(directive);
    const auto blank = body.find_first_of(" \t\r\n\f");
    if (!same_token(body.substr(0, blank), frame_src_name)) continue;
    const std::string_view sources =
        blank == std::string_view::npos ? std::string_view{} : without_blanks(body.substr(blank));
    if (source_listed(sources, "'none'")) break;  // a page that frames nothing downloads nothing this way
    std::string added;
    for (const auto source : download_sources) {
      if (!source_listed(sources, source)) added += " " + std::string(source);
    }
    // Right after the directive's own text, so the rest keeps its spelling.
    directive.insert(directive.find_last_not_of(" \t\r\n\f") + 1, added);
    break;
  }
  std::string result;
  for (const auto& directive : directives) {
    if (&directive != &directives.front()) result += ';';
    result += directive;
  }
  return result;
}

void refuse_blob_and_data_frame_documents(WebKitUserContentManager* content) {
  UserScriptPtr script(webkit_user_script_new_for_world(
      refusal_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      refusal_world, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace calvex::shell::gtk
