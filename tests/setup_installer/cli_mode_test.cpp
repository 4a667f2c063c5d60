/*
 * Tests read_cli_mode, which turns a command line into two flags, uninstall and maintain. Each
 * case lists only the arguments after the program path. The test puts a fixed setup path in front
 * of them, because element 0 is never read as a switch. Cases cover the prefixes "/", "-", "--"
 * and the "mode=" forms, ASCII case folding, near misses that must not match, and combinations
 * that only ever set flags.
 */
#include "setup_installer/cli_mode.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/case_names.hpp"

namespace calvex::setup_installer {
namespace {

// The arguments that follow the program path, with the two flags they must produce.
struct CliCase {
  std::vector<std::string> arguments;  // without the program path
  bool uninstall;
  bool maintain;
};

// Joins with single spaces for the case name; {"--maintain", "x"} gives "--maintain x".
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

// gtest calls this to show a parameter in failure output. The address check puts ", " before every
// argument except the first, so {"a", "b"} prints as {a, b}.
void PrintTo(const CliCase& c, std::ostream* os) {
  *os << "{";
  for (const auto& argument : c.arguments) *os << (&argument == c.arguments.data() ? "" : ", ") << case_names::shown(argument);
  *os << "}: uninstall " << c.uninstall << ", maintain " << c.maintain;
}

class ReadCliMode : public testing::TestWithParam<CliCase> {};

TEST_P(ReadCliMode, MatchesWholeArgumentsOfTheSwitchTable) {
  // Element 0 is the program path, which read_cli_mode skips, so the case's arguments start at
  // element 1.
  std::vector<std::string> command_line{"C:\\Setup\\Calvex Desktop Setup.exe"};
  command_line.insert(command_line.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const CliMode mode = read_cli_mode(command_line);
  EXPECT_EQ(mode.uninstall, GetParam().uninstall);
  EXPECT_EQ(mode.maintain, GetParam().maintain);
}

// Each case name is built from its index and its joined arguments through case_names::case_name,
// which can show arguments that are not plain text.
INSTANTIATE_TEST_SUITE_P(
    Switches, ReadCliMode,
    testing::Values(
        CliCase{{}, false, false},
        CliCase{{"/uninstall"}, true, false}, CliCase{{"-uninstall"}, true, false},
        CliCase{{"--uninstall"}, true, false}, CliCase{{"/mode=uninstall"}, true, false},
        CliCase{{"--mode=uninstall"}, true, false},
        CliCase{{"/maintain"}, false, true}, CliCase{{"-maintain"}, false, true},
        CliCase{{"--maintain"}, false, true}, CliCase{{"/mode=maintain"}, false, true},
        CliCase{{"--mode=maintain"}, false, true},
        // ASCII case is ignored.
        CliCase{{"/UNINSTALL"}, true, false}, CliCase{{"--Mode=Maintain"}, false, true},
        CliCase{{"-Maintain"}, false, true},
        // Forms that are not in the table.
        CliCase{{"--uninstall=yes"}, false, false}, CliCase{{"/uninstall:1"}, false, false},
        CliCase{{"uninstall"}, false, false}, CliCase{{"-mode=uninstall"}, false, false},
        CliCase{{"--uninstall "}, false, false}, CliCase{{" --maintain"}, false, false},
        CliCase{{"--uninstall --maintain"}, false, false},
        // Only A-Z fold: a Kelvin sign or dotted capital I never becomes a switch letter.
        CliCase{{"--maIntaIn"}, false, true}, CliCase{{"--ma\xC4\xB0ntain"}, false, false},
        CliCase{{"--uninstall\xE2\x80\x8B"}, false, false},
        // Both kinds, repeats and conflicts only ever set flags.
        CliCase{{"--uninstall", "--maintain"}, true, true},
        CliCase{{"--maintain", "x", "/MODE=UNINSTALL", "--maintain"}, true, true}),
    [](const auto& info) { return case_names::case_name(info.index, joined(info.param.arguments)); });

// Whatever element 0 holds is the program path: "--uninstall" there sets nothing, only the later
// "--maintain" counts, and an empty list gives no flags.
TEST(ReadCliMode, ProgramPathNeverCounts) {
  const std::vector<std::string> only_path{"--uninstall"};
  EXPECT_FALSE(read_cli_mode(only_path).uninstall);
  const std::vector<std::string> path_and_switch{"--uninstall", "--maintain"};
  const CliMode mode = read_cli_mode(path_and_switch);
  EXPECT_FALSE(mode.uninstall);
  EXPECT_TRUE(mode.maintain);
  EXPECT_FALSE(read_cli_mode(std::vector<std::string>{}).uninstall);
}

}  // namespace
}  // namespace calvex::setup_installer
