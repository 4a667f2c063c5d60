#pragma once
// Version texts read as lists of unsigned 64-bit numbers and compared component-wise.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace calvex::setup_installer {

// The scanning step: yields the next component of `rest` and consumes the text up to the end
// of its digit run, or nullopt when no further component exists. Runs whose value does not
// fit 64 bits are skipped.
std::optional<std::uint64_t> next_version_part(std::string_view& rest);

// Every maximal run of ASCII digits is a component; everything else only separates.
std::vector<std::uint64_t> parse_version(std::string_view text);

// True when `candidate` is newer than `reference` (missing components count as 0).
bool version_newer(std::string_view candidate, std::string_view reference);

}  // namespace calvex::setup_installer
