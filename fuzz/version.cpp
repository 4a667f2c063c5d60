// Version numbers and the update manifest. Comparing versions is an order (never both newer
// than each other, and no version newer than itself); a semantic version written out reads
// back as itself; a manifest is taken only when it is JSON as a whole.
//
// Input: the manifest text; its first two lines are also compared as version numbers and
// the first read as a semantic version.

#include <string>

#include "property.hpp"
#include "setup_installer/version.hpp"
#include "setup_installer/version_manifest.hpp"
#include "shell/context/package.hpp"

using namespace calvex;
using calvex::fuzz::holds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto lines = fuzz::lines_of(text);
  const std::string_view a = lines.empty() ? std::string_view() : lines[0];
  const std::string_view b = lines.size() < 2 ? std::string_view() : lines[1];

  holds(!setup_installer::version_newer(a, a), "no version is newer than itself", a);
  holds(!(setup_installer::version_newer(a, b) && setup_installer::version_newer(b, a)),
        "of two versions at most one is newer");
  std::string_view rest = a;
  std::size_t parts = 0;
  while (setup_installer::next_version_part(rest)) ++parts;
  holds(parts == setup_installer::parse_version(a).size(), "scanning and parsing find the same parts");

  if (const auto version = shell::parse_semantic_version(a)) {
    holds(version->to_string() == a, "a semantic version is written as it was read", version->to_string());
  }

  if (const auto manifest = setup_installer::parse_version_manifest(text)) {
    holds(text.find('\0') == std::string_view::npos, "a manifest with a NUL byte is not JSON");
    holds(text.size() <= setup_installer::max_manifest_bytes, "a manifest is small");
  }
  return 0;
}
