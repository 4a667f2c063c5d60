// The local ERP starter on Windows paths: the candidate list, the search with its
// \\?\ result, and the server start from such a root.
#include "erp_sidecar/erp_root.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "erp_sidecar/server_process.hpp"
#include "platform/paths.hpp"
#include "platform_win32/support.hpp"

namespace calvex::platform::win32::testing {
namespace {

using erp_sidecar::erp_root_candidates;
using erp_sidecar::find_erp_root;
using erp_sidecar::spawn_erp_server;

std::vector<std::wstring> natives(const std::vector<fs::path>& paths) {
    std::vector<std::wstring> out;
    // Native wide text keeps the exact separators and ".." segments, so the expectations below
    // compare the candidates character by character.
    for (const fs::path& path : paths) out.push_back(path.native());
    return out;
}

TEST(ErpRootCandidates, WalkUpFromTheProgramFolderThenTheWorkingFolder) {
    const auto candidates =
        erp_root_candidates(fs::path(L"C:\\Apps\\Calvex\\Calvex Desktop.exe"), fs::path(L"D:\\Work"));
    // Each folder walked gives a pair: its own tesk-erp-v2, then the one beside it through "..".
    // The program folder C:\Apps\Calvex gives three levels, Calvex, Apps and C:\, and then the
    // working folder D:\Work gives one.
    EXPECT_EQ(natives(candidates), (std::vector<std::wstring>{
                                       L"C:\\Apps\\Calvex\\tesk-erp-v2",
                                       L"C:\\Apps\\Calvex\\..\\tesk-erp-v2",
                                       L"C:\\Apps\\tesk-erp-v2",
                                       L"C:\\Apps\\..\\tesk-erp-v2",
                                       L"C:\\tesk-erp-v2",
                                       L"C:\\..\\tesk-erp-v2",
                                       L"D:\\Work\\tesk-erp-v2",
                                       L"D:\\Work\\..\\tesk-erp-v2",
                                   }));
}

TEST(ErpRootCandidates, AProgramInADriveRootGivesThatRootOnly) {
    // A drive root has no parent to walk up to, so each of the two folders gives a single pair.
    const auto candidates = erp_root_candidates(fs::path(L"C:\\Calvex Desktop.exe"), fs::path(L"D:\\"));
    EXPECT_EQ(natives(candidates), (std::vector<std::wstring>{
                                       L"C:\\tesk-erp-v2",
                                       L"C:\\..\\tesk-erp-v2",
                                       L"D:\\tesk-erp-v2",
                                       L"D:\\..\\tesk-erp-v2",
                                   }));
}

TEST(ErpRootCandidates, StopAfterEightFolders) {
    // Without a working folder, only the program folder's walk counts.
    const auto candidates =
        erp_root_candidates(fs::path(L"C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\app.exe"), std::nullopt);
    // Ten folders deep, only eight levels are walked, j down to c, at two candidates each: 16.
    ASSERT_EQ(candidates.size(), 16u);
    EXPECT_EQ(candidates.front().native(), L"C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\tesk-erp-v2");
    // The last pair starts at c, the eighth level up from j.
    EXPECT_EQ(candidates.back().native(), L"C:\\a\\b\\c\\..\\tesk-erp-v2");
}

// An ERP folder below a folder with a non-ASCII name in the temporary folder.
class ErpFolder : public ::testing::Test {
protected:
    // With package.json and node_modules in place, root_ looks installed; the next script exists
    // only after add_next_script.
    ErpFolder() {
        fs::create_directories(root_ / "node_modules");
        fs::create_directories(work_);
        write_file(root_ / "package.json", "{}");
    }
    void add_next_script() {
        fs::create_directories(root_ / "node_modules" / "next" / "dist" / "bin");
        write_file(root_ / "node_modules" / "next" / "dist" / "bin" / "next", "// next");
    }
    std::wstring extended(const fs::path& path) const {
        wchar_t buffer[MAX_PATH * 4];
        const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
        return L"\\\\?\\" + std::wstring(buffer, length);
    }

    TempFolder temp_;
    // The non-ASCII folder name makes every path below it depend on wide-character handling.
    fs::path apps_ = temp_.path() / L"\u00C4pfel Apps";
    fs::path root_ = apps_ / "tesk-erp-v2";
    fs::path work_ = apps_ / "work";
};

TEST_F(ErpFolder, TheOverrideWithForwardSlashesIsFoundInItsExtendedLengthForm) {
    std::wstring override_text = root_.native();
    // The override is given with forward slashes, yet the search still finds root_ and gives it in
    // the extended form.
    std::replace(override_text.begin(), override_text.end(), L'\\', L'/');
    const ScopedEnv env(L"CALVEX_ERP_ROOT", override_text);
    const auto found = find_erp_root();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->native(), extended(root_));
}

TEST_F(ErpFolder, TheSearchFindsTheFolderBesideTheWorkingFolder) {
    const ScopedEnv env(L"CALVEX_ERP_ROOT", std::nullopt);
    // work_ and root_ share a parent, so the candidate "work\..\tesk-erp-v2" leads to root_.
    const ScopedCurrentDir cwd(work_);
    const auto found = find_erp_root();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->native(), extended(root_));
}

TEST_F(ErpFolder, AnExtendedLengthRootWithoutTheNextScriptIsReportedInThatForm) {
    const fs::path root = extended(root_);
    const auto child = spawn_erp_server(root);
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), "ERP nicht installiert (node_modules fehlt). Bitte in " + path_to_utf8(root) +
                                 " einmal `npm install` ausf\xC3\xBChren.");
}

TEST_F(ErpFolder, WithoutNodeOnThePathTheStartFails) {
    add_next_script();
    // PATH holds only work_, which has no node.exe, so no program can be found.
    const ScopedEnv path(L"PATH", work_.wstring());
    const auto child = spawn_erp_server(extended(root_));
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), "ERP konnte nicht gestartet werden: program not found. Ist Node.js installiert?");
}

TEST_F(ErpFolder, NodeGetsTheScriptBelowTheExtendedLengthRootAndTheArguments) {
    add_next_script();
    const fs::path bin = apps_ / "bin";
    fs::create_directories(bin);
    // The copied test child, named node.exe, records its working folder and arguments in
    // CALVEX_CHILD_RECORD.
    copy_child_program(bin, L"node.exe");
    const fs::path record = apps_ / "node-record";
    const ScopedEnv path(L"PATH", bin.wstring());
    const ScopedEnv record_env(L"CALVEX_CHILD_RECORD", record.wstring());

    const fs::path root = extended(root_);
    auto child = spawn_erp_server(root);
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_TRUE(wait_for_file(record));
    const std::vector<std::string> recorded = split_nul(read_file(record));
    // One working folder plus seven arguments.
    ASSERT_EQ(recorded.size(), 8u);
    // canonical_or_given lets the recorded folder and the extended root compare equal despite
    // their differing forms.
    EXPECT_EQ(canonical_or_given(path_from_utf8(recorded[0])), root);  // the working folder
    EXPECT_EQ(std::vector<std::string>(recorded.begin() + 1, recorded.end()),
              (std::vector<std::string>{"--dns-result-order=ipv4first",
                                        path_to_utf8(root) + "\\node_modules\\next\\dist\\bin\\next", "dev", "-H",
                                        "127.0.0.1", "-p", "3000"}));
}

}  // namespace
}  // namespace calvex::platform::win32::testing
