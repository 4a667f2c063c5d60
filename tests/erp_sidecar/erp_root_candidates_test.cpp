/*
 * Fixes the order in which erp_root_candidates proposes folders for the ERP: for each folder from
 * the executable's own upward, the named subfolder inside it and then the same name reached
 * through '..', followed by that pair for the working folder. Windows and POSIX get their own path
 * cases; an unknown executable or working folder only drops its part of the list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "erp_sidecar/erp_root.hpp"

namespace calvex::erp_sidecar {
namespace {

namespace fs = std::filesystem;

// Native strings keep '..' as written, so the comparison sees the paths unnormalised and a failure
// prints them readably.
std::vector<std::string> texts_of(const std::vector<fs::path>& paths) {
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(path.string());
    return texts;
}

#ifdef _WIN32

TEST(ErpRootCandidates, BesideTheProgramAndItsParentsThenBesideTheWorkingFolder) {
    // With the program in C:\Apps\Calvex the walk visits Calvex, Apps and C:\, each as itself and
    // then through '..', then D:\Work; the '..' entries are never resolved.
    EXPECT_EQ(texts_of(erp_root_candidates(fs::path(R"(C:\Apps\Calvex\Calvex Desktop.exe)"), fs::path(R"(D:\Work)"))),
              (std::vector<std::string>{R"(C:\Apps\Calvex\tesk-erp-v2)", R"(C:\Apps\Calvex\..\tesk-erp-v2)",
                                        R"(C:\Apps\tesk-erp-v2)", R"(C:\Apps\..\tesk-erp-v2)", R"(C:\tesk-erp-v2)",
                                        R"(C:\..\tesk-erp-v2)", R"(D:\Work\tesk-erp-v2)", R"(D:\Work\..\tesk-erp-v2)"}));
}

TEST(ErpRootCandidates, ProgramInADriveRootYieldsThatRootOnly) {
    EXPECT_EQ(texts_of(erp_root_candidates(fs::path(R"(C:\calvex.exe)"), fs::path(R"(D:\Work)"))),
              (std::vector<std::string>{R"(C:\tesk-erp-v2)", R"(C:\..\tesk-erp-v2)", R"(D:\Work\tesk-erp-v2)",
                                        R"(D:\Work\..\tesk-erp-v2)"}));
}

#else

TEST(ErpRootCandidates, WalkEightFoldersUpFromTheExecutableThenTheWorkingFolder) {
    // The executable sits eleven folders below /t; the walk covers d10 up to d3, eight folders, so
    // d2, d1 and /t never appear before the working folder's pair.
    const fs::path exe = "/t/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/calvex";
    EXPECT_EQ(texts_of(erp_root_candidates(exe, fs::path("/work"))),
              (std::vector<std::string>{
                  "/t/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/../tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/d7/d8/d9/tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/d7/d8/d9/../tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/d7/d8/tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/d7/d8/../tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/d7/tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/d7/../tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/d6/../tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/tesk-erp-v2",
                  "/t/d1/d2/d3/d4/d5/../tesk-erp-v2",
                  "/t/d1/d2/d3/d4/tesk-erp-v2",
                  "/t/d1/d2/d3/d4/../tesk-erp-v2",
                  "/t/d1/d2/d3/tesk-erp-v2",
                  "/t/d1/d2/d3/../tesk-erp-v2",
                  "/work/tesk-erp-v2",
                  "/work/../tesk-erp-v2",
              }));
}

TEST(ErpRootCandidates, StopAtTheRootAndSkipWhatIsUnknown) {
    using Texts = std::vector<std::string>;
    // An executable directly in / gives the root's pair once; the walk does not go on past the
    // root.
    EXPECT_EQ(texts_of(erp_root_candidates(fs::path("/calvex"), fs::path("/w"))),
              (Texts{"/tesk-erp-v2", "/../tesk-erp-v2", "/w/tesk-erp-v2", "/w/../tesk-erp-v2"}));
    // With no working folder only the executable's walk remains: /a, then /.
    EXPECT_EQ(texts_of(erp_root_candidates(fs::path("/a/calvex"), std::nullopt)),
              (Texts{"/a/tesk-erp-v2", "/a/../tesk-erp-v2", "/tesk-erp-v2", "/../tesk-erp-v2"}));
    // With no executable only the working folder's pair remains.
    EXPECT_EQ(texts_of(erp_root_candidates(std::nullopt, fs::path("/w"))), (Texts{"/w/tesk-erp-v2", "/w/../tesk-erp-v2"}));
}

#endif

TEST(ErpRootCandidates, NothingKnownMeansNoCandidate) {
    // With neither path known the result is an empty list, not an error.
    EXPECT_TRUE(erp_root_candidates(std::nullopt, std::nullopt).empty());
}

}  // namespace
}  // namespace calvex::erp_sidecar
