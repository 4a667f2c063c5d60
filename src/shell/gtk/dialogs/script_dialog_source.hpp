#pragma once
// Which page a script dialog (alert, confirm, prompt, leave page) comes from.
// The engine hands the dialog over without the frame that opened it, so each
// document reports its address from a script world of ours when it starts and
// when it goes; the page's own scripts cannot reach that world. A dialog is
// named after a page only when every foreign document alive is of one origin:
// then whatever document opened it, that origin wrote it. Anything less sure,
// no foreign document known included, names no origin at all, and never ours:
// our own pages open no script dialogs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace calvex::shell::gtk {

// The origin as a page's address has it: scheme, host and port
// ("http://127.0.0.1:8080", "https://[::1]"); a blob: address's is that of the
// address inside it. nullopt for an address with no host (about:, data:) or
// one that does not parse.
std::optional<std::string> page_origin(std::string_view url);

struct DialogSource {
  enum class Kind {
    page,     // the page at `origin`
    unknown,  // a page, but which one cannot be told
  };
  Kind kind = Kind::unknown;
  std::string origin;
  bool embedded = false;  // shown in a frame of our page

  bool operator==(const DialogSource&) const = default;
};

// The documents alive in one web view, as their reports tell.
class LiveDocuments {
 public:
  // More than this many documents at once (a page that keeps adding frames)
  // and the source of a dialog is no longer told until the view's page starts
  // again.
  static constexpr std::size_t max_documents = 1024;
  static constexpr std::size_t max_id_bytes = 64;

  // `origin` is the document's own serialized origin, which an about:blank or
  // about:srcdoc document takes from the page that made it ("null" when opaque).
  void opened(std::string_view id, std::string_view url, std::string_view origin, bool top);
  void closed(std::string_view id);
  // The view's page started again: every earlier document is gone.
  void clear();

  DialogSource source() const;

 private:
  struct Document {
    bool own = false;
    bool top = false;
    std::optional<std::string> origin;
  };
  std::unordered_map<std::string, Document> documents_;
  bool lost_track_ = false;
};

}  // namespace calvex::shell::gtk
