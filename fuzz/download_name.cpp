// The file name a save dialog proposes for a download. Whatever a server or page suggests,
// the name is valid UTF-8, one plain component of at most 255 bytes, not hidden, no dot
// name, no control character; a suggestion that already is such a name stays as it is.
//
// Input: the suggested name.

#include <glib.h>

#include <algorithm>
#include <string>

#include "property.hpp"
#include "shell/gtk/downloads/download_name.hpp"

using calvex::fuzz::holds;
using calvex::shell::gtk::safe_download_name;

namespace {

bool plain(std::string_view name) {
  return !name.empty() && name.size() <= 255 &&
         g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) &&
         std::ranges::none_of(name, [](unsigned char c) { return c < 0x20 || c == 0x7f || c == '/' || c == '\\'; }) &&
         name.front() != '.' && name.front() != ' ' && name.back() != '.' && name.back() != ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view suggested = calvex::fuzz::as_text(data, size);
  const std::string name = safe_download_name(suggested);
  holds(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr), "a proposed name is valid UTF-8");
  holds(name.size() <= 255, "a proposed name has at most 255 bytes", std::to_string(name.size()));
  holds(plain(name), "a proposed name is one plain component", name);
  if (plain(suggested)) holds(name == suggested, "a plain name is proposed as it is", name);
  return 0;
}
