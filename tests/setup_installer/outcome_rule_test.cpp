/*
 * Checks judge_run, which turns a PowerShell run's exit code and output into success or an error
 * text under the caller's prefix. Exit code 0 succeeds whatever is on standard error. Otherwise
 * the detail is the trimmed standard error, else the trimmed standard output, else a fixed UAC
 * text, and invalid UTF-8 shows as replacement characters. A runner error, from a run that never
 * produced output, passes through without the prefix.
 */
#include <gtest/gtest.h>

#include "setup_installer/powershell.hpp"
#include "support/case_names.hpp"

namespace calvex::setup_installer {
namespace {

constexpr std::string_view prefix = "Installation fehlgeschlagen: ";

struct OutcomeCase {
  std::string name;
  std::uint32_t exit_code;
  std::string std_out;
  std::string std_err;
  std::string error;  // empty: the run counts as successful
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name << ": exit " << c.exit_code << ", out " << case_names::shown(c.std_out) << ", err "
      << case_names::shown(c.std_err);
}

class OutcomeRule : public testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeRule, ChoosesTheDetail) {
  const auto& c = GetParam();
  // On success judge_run hands standard output back untouched, which the branch below compares.
  const auto outcome = judge_run(RunOutput{c.exit_code, c.std_out, c.std_err}, prefix);
  if (c.error.empty()) {
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(outcome->std_out, c.std_out);
  } else {
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), c.error);
  }
}

// Every non-zero code here fails, up to 0xFFFFFFFF, the largest the unsigned field holds; only the
// zero case succeeds.
INSTANTIATE_TEST_SUITE_P(
    Runs, OutcomeRule,
    testing::Values(
        OutcomeCase{"ZeroWithOnlyStandardErrorSucceeds", 0, "", "warning\n", ""},
        OutcomeCase{"StandardErrorFirst", 1, "out", " Zugriff verweigert\r\n",
                    "Installation fehlgeschlagen: Zugriff verweigert"},
        OutcomeCase{"BlankStandardErrorFallsBackToOutput", 2, "\n Fehlertext \t", " \r\n\t",
                    "Installation fehlgeschlagen: Fehlertext"},
        // U+3000 and U+00A0 are Unicode white space, trimmed like blanks.
        OutcomeCase{"UnicodeWhiteSpaceIsTrimmed", 1, "", "\xE3\x80\x80" "kaputt\xC2\xA0",
                    "Installation fehlgeschlagen: kaputt"},
        OutcomeCase{"NothingWrittenGivesTheUacText", 1, "", "",
                    "Installation fehlgeschlagen: UAC abgebrochen oder fehlende Admin-Rechte."},
        OutcomeCase{"OnlyWhiteSpaceGivesTheUacText", 5, " \n", "\r\n",
                    "Installation fehlgeschlagen: UAC abgebrochen oder fehlende Admin-Rechte."},
        OutcomeCase{"InvalidUtf8ShownWithReplacementCharacters", 1, "", "J\xFCrgen \xC3",
                    "Installation fehlgeschlagen: J\xEF\xBF\xBDrgen \xEF\xBF\xBD"},
        OutcomeCase{"HighExitCodesFailToo", 0xFFFFFFFFu, "x", "", "Installation fehlgeschlagen: x"}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST(OutcomeRule, RunnerErrorPassesUnchangedWithoutPrefix) {
  // The runner's message already carries its own prefix, so judge_run adds none.
  const auto outcome =
      judge_run(std::unexpected(std::string("PowerShell fehlgeschlagen: No such file or directory (os error 2)")),
                "Deinstallation fehlgeschlagen: ");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "PowerShell fehlgeschlagen: No such file or directory (os error 2)");
}

TEST(OutcomeRule, UsesTheCallersPrefix) {
  // The UAC text follows whatever prefix the caller passes.
  const auto outcome = judge_run(RunOutput{1, "", ""}, "Deinstallation fehlgeschlagen: ");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "Deinstallation fehlgeschlagen: UAC abgebrochen oder fehlende Admin-Rechte.");
}

}  // namespace
}  // namespace calvex::setup_installer
