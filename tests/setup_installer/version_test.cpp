/*
 * Tests the version helpers. parse_version turns each run of ASCII digits into a 64-bit component
 * and treats every other character, including non-ASCII digits, as a separator, so prefixes like v
 * and suffixes like -beta only split runs. A run whose value exceeds 64 bits is dropped, and later
 * runs move up a position. next_version_part yields one component per call from a view it
 * advances. version_newer compares component lists position by position, the first differing
 * position decides, and a missing position behaves as zero, so 1.1 and 1.1.0 are equal.
 */
#include "setup_installer/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.hpp"

namespace calvex::setup_installer {
namespace {

using Parts = std::vector<std::uint64_t>;

// parts is the exact component list expected, in order; an empty list means no digit run survived.
struct ParseCase {
  std::string text;
  Parts parts;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << case_names::shown(c.text) << " -> " << testing::PrintToString(c.parts);
}

class ParseVersion : public testing::TestWithParam<ParseCase> {};

// The component list is compared as a whole, so both the count and each value must match.
TEST_P(ParseVersion, GivesTheDigitRunsAsComponents) {
  EXPECT_EQ(parse_version(GetParam().text), GetParam().parts) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ParseVersion,
    testing::Values(
        ParseCase{"1.2", {1, 2}}, ParseCase{" 1.2 ", {1, 2}}, ParseCase{"v1.2", {1, 2}},
        ParseCase{"vv1.2", {1, 2}}, ParseCase{"V1.2", {1, 2}}, ParseCase{"1.02", {1, 2}},
        ParseCase{"007", {7}}, ParseCase{"1.2.0-beta", {1, 2, 0}},
        ParseCase{"1.2.0-beta.3", {1, 2, 0, 3}}, ParseCase{"1.2.0-rc1", {1, 2, 0, 1}},
        ParseCase{"2024-01-05", {2024, 1, 5}}, ParseCase{"", {}}, ParseCase{"abc", {}},
        ParseCase{"v", {}},
        // 64-bit limit: the largest value fits, one more is dropped and later runs move up.
        ParseCase{"18446744073709551615", {18446744073709551615ULL}},
        ParseCase{"1.18446744073709551616.5", {1, 5}},
        ParseCase{"99999999999999999999999.3", {3}},
        // The value decides, not the length: leading zeros never overflow.
        ParseCase{"000000000000000000000000042.1", {42, 1}},
        ParseCase{"00000000018446744073709551615", {18446744073709551615ULL}},
        // Non-ASCII digits separate like any other character.
        ParseCase{"1\xEF\xBC\x92.3", {1, 3}},            // full-width 2
        ParseCase{"\xD9\xA1\xD9\xA2", {}},                // Arabic-Indic 1 2
        ParseCase{"4\xE0\xA5\xA8" "5", {4, 5}}),          // Devanagari 2 between 4 and 5
    [](const auto& info) { return case_names::case_name(info.index, info.param.text); });

// Each call skips separators, returns the next run's value and leaves rest just after that run:
// after 7 the view starts at the dot. The 20-digit run overflows and is skipped inside the call
// that then returns 8.
TEST(NextVersionPart, ConsumesOneRunPerCallAndSkipsOverflowingRuns) {
  std::string_view rest = "a7.99999999999999999999.x8";
  EXPECT_EQ(next_version_part(rest), 7u);
  EXPECT_EQ(rest, ".99999999999999999999.x8");
  EXPECT_EQ(next_version_part(rest), 8u);
  // Once the text is used up, every further call returns nullopt.
  EXPECT_EQ(next_version_part(rest), std::nullopt);
  EXPECT_EQ(next_version_part(rest), std::nullopt);
}

// newer is the expected result of version_newer(candidate, reference), which is not the same as
// swapping the two.
struct NewerCase {
  std::string candidate;
  std::string reference;
  bool newer;
};

// Builds the text the case name is derived from, so both versions appear in the test name.
std::string newer_text(const NewerCase& c) { return c.candidate + " vs " + c.reference; }

void PrintTo(const NewerCase& c, std::ostream* os) {
  *os << case_names::shown(c.candidate) << " vs " << case_names::shown(c.reference) << ": " << c.newer;
}

class VersionNewer : public testing::TestWithParam<NewerCase> {};

// The failure message names both versions, because a table entry alone is hard to find.
TEST_P(VersionNewer, ComparesComponentWise) {
  const auto& c = GetParam();
  EXPECT_EQ(version_newer(c.candidate, c.reference), c.newer)
      << c.candidate << " vs " << c.reference;
}

// Because components are values, 1.02 equals 1.2 and V1 equals 1. The beta.3 and rc1 suffixes add
// a trailing component of 3 or 1, which beats the zero that 1.2.0 lacks. An empty or digitless
// text gives no components, so 0.0.1 beats it but 0.0 does not.
INSTANTIATE_TEST_SUITE_P(
    Examples, VersionNewer,
    testing::Values(
        NewerCase{"1.10", "1.9", true}, NewerCase{"1.9", "1.10", false},
        NewerCase{"1.1", "1.1.0", false}, NewerCase{"1.1.0", "1.1", false},
        NewerCase{"1.1.0.0", "1.1", false}, NewerCase{"1.02", "1.2", false},
        NewerCase{"1.2.0-beta", "1.2.0", false}, NewerCase{"1.2.0", "1.2.0-beta", false},
        NewerCase{"1.2.0-beta.3", "1.2.0", true}, NewerCase{"1.2.0-rc1", "1.2.0", true},
        NewerCase{"V1", "1", false}, NewerCase{"v1", "V1", false},
        NewerCase{"", "0.0.1", false}, NewerCase{"abc", "0", false}, NewerCase{"v", "", false},
        NewerCase{"0.0.1", "", true}, NewerCase{"0.0", "abc", false},
        NewerCase{"1_2", "1/2", false}, NewerCase{"2", "1.99", true},
        // Unsigned comparison at the top of the range.
        NewerCase{"18446744073709551615", "18446744073709551614", true},
        // A dropped run does not count as a large number.
        NewerCase{"18446744073709551616", "1", false},
        // Only the first differing position counts.
        NewerCase{"1.3.0", "1.2.99", true}, NewerCase{"1.2.99", "1.3", false}),
    [](const auto& info) { return case_names::case_name(info.index, newer_text(info.param)); });

}  // namespace
}  // namespace calvex::setup_installer
