// The ERP root in the extended-length form (\\?\...) that Windows reports as its final path.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "erp_sidecar/erp_root.hpp"
#include "erp_sidecar/server_process.hpp"
#include "platform/paths.hpp"

namespace calvex::erp_sidecar {
namespace {

namespace fs = std::filesystem;

// Replaces PATH for one scope and restores it afterwards. If PATH was unset before, it is unset
// again.
class ScopedPath {
public:
    explicit ScopedPath(const fs::path& value) {
        // 32767 characters is the most a Windows environment variable can hold, so a single call
        // reads any PATH.
        std::wstring old(32767, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(L"PATH", old.data(), static_cast<DWORD>(old.size()));
        // A length of 0 leaves previous_ empty, and the destructor then removes PATH.
        if (length > 0) previous_ = old.substr(0, length);
        ::SetEnvironmentVariableW(L"PATH", value.c_str());
    }
    ~ScopedPath() { ::SetEnvironmentVariableW(L"PATH", previous_ ? previous_->c_str() : nullptr); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    std::optional<std::wstring> previous_;
};

TEST(ExtendedLengthRoot, FindsTheScriptAndShowsTheRootAsReported) {
    // The process id keeps concurrent runs of this test from sharing a folder.
    const fs::path base = fs::temp_directory_path() / ("calvex-erp-win-" + std::to_string(::GetCurrentProcessId()));
    const fs::path root = base / "erp";
    const fs::path script = root / "node_modules" / "next" / "dist" / "bin" / "next";
    fs::create_directories(script.parent_path());
    // The test itself never reads these file contents; only the files' presence is arranged.
    std::ofstream(root / "package.json") << "{}";
    std::ofstream(script) << "// next";

    const auto found = find_erp_root(platform::path_to_utf8(root), {});
    ASSERT_TRUE(found);
    const std::string shown = platform::path_display(*found);
    EXPECT_TRUE(shown.starts_with(R"(\\?\)")) << shown;
    EXPECT_TRUE(is_erp_root(*found));

    {
        // The script is found through the extended root; only node is missing.
        const ScopedPath no_node(base);
        // PATH now points at the temp folder, which holds no node, so the spawn fails at the
        // program lookup after the script was found.
        const auto server = spawn_erp_server(*found);
        ASSERT_FALSE(server);
        EXPECT_EQ(server.error(), "ERP konnte nicht gestartet werden: program not found. Ist Node.js installiert?");
    }

    // Without the script, spawning fails on the missing modules instead. The message names the
    // root in its shown, extended form.
    fs::remove(script);
    const auto server = spawn_erp_server(*found);
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error(),
              "ERP nicht installiert (node_modules fehlt). Bitte in " + shown + " einmal `npm install` ausf\xC3\xBChren.");

    std::error_code ignored;
    // The error code keeps cleanup failures from failing the test.
    fs::remove_all(base, ignored);
}

}  // namespace
}  // namespace calvex::erp_sidecar
#endif
