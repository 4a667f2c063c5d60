/*
 * Checks spawn_erp_server and wait_for_erp_port. The spawn test reads the fixture server's record
 * to see the exact node arguments, the working folder and the pid, and reads /proc, so it relies
 * on Linux, to see that stdout and stderr go to /dev/null. Spawn failures come back as error text.
 * The missing Next script and a failed start of node are each checked against the exact message.
 * The port tests use loopback listeners to count how many connection attempts the wait makes.
 */
#include "erp_sidecar/server_process.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "erp_sidecar/support/erp_fixture.hpp"
#include "erp_sidecar/support/loopback.hpp"
#include "erp_sidecar/support/processes.hpp"
#include "erp_sidecar/support/scoped_env.hpp"
#include "erp_sidecar/support/temp_dir.hpp"

namespace calvex::erp_sidecar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

TEST(SpawnErpServer, StartsNodeWithTheExactArgumentsInTheRootWithOutputDiscarded) {
    const TempDir tmp;
    const fs::path root = tmp.path() / "erp";
    testing::make_erp_root(root, testing::ServerBehaviour::never_listens);

    // The result holds either the started process or an error text, which is printed if the
    // assertion fails.
    auto server = spawn_erp_server(root);
    ASSERT_TRUE(server) << server.error();
    const int pid = static_cast<int>(server->id());
    const auto record = testing::wait_for_server_record(root);
    ASSERT_TRUE(record);

    // The fixture records node's own options first, then the script path, then its arguments, so
    // the DNS option shows up as a node option ahead of the script.
    EXPECT_EQ(record->argv, (std::vector<std::string>{"--dns-result-order=ipv4first",
                                                      (root / "node_modules/next/dist/bin/next").string(), "dev",
                                                      "-H", "127.0.0.1", "-p", "3000"}));
    EXPECT_EQ(record->cwd, root.string());
    EXPECT_EQ(record->pid, pid);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/1"), "/dev/null");
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/2"), "/dev/null");

    // Ends the server and its child, so no process outlives the test.
    platform::end_process_tree(*std::move(server));
    EXPECT_TRUE(testing::wait_until_ended({pid, record->child_pid}));
}

TEST(SpawnErpServer, MissingNextScriptIsReportedWithTheRoot) {
    const TempDir tmp;
    const fs::path root = tmp.path() / "erp";
    testing::make_erp_root_without_script(root);

    const auto server = spawn_erp_server(root);
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error(), "ERP nicht installiert (node_modules fehlt). Bitte in " + root.string() +
                                  " einmal `npm install` ausf\xC3\xBChren.");
}

// A folder at the script's path gets the same not-installed message as no entry at all.
TEST(SpawnErpServer, NextScriptAsFolderCountsAsMissing) {
    const TempDir tmp;
    const fs::path root = tmp.path() / "erp";
    testing::make_erp_root_without_script(root);
    fs::create_directories(root / "node_modules/next/dist/bin/next");

    const auto server = spawn_erp_server(root);
    ASSERT_FALSE(server);
    EXPECT_TRUE(server.error().starts_with("ERP nicht installiert")) << server.error();
}

TEST(SpawnErpServer, StartFailuresNameTheCause) {
    const TempDir tmp;
    const fs::path root = tmp.path() / "erp";
    testing::make_erp_root(root, testing::ServerBehaviour::listens);

    // PATH is replaced in each case, so node is either not found at all (empty-bin) or found but
    // not runnable.
    const fs::path empty = tmp.path() / "empty-bin";
    fs::create_directories(empty);
    const fs::path broken = tmp.path() / "broken-bin";
    // A text file with no interpreter line is given execute permission, so the lookup succeeds but
    // starting it fails.
    testing::write_file(broken / "node", "this is no program");
    ::chmod((broken / "node").c_str(), 0755);

    const std::pair<fs::path, const char*> cases[] = {
        {empty, "ERP konnte nicht gestartet werden: program not found. Ist Node.js installiert?"},
        {broken, "ERP konnte nicht gestartet werden: Exec format error (os error 8). Ist Node.js installiert?"},
    };
    for (const auto& [path_folder, expected] : cases) {
        const ScopedEnv path("PATH", path_folder.string());
        const auto server = spawn_erp_server(root);
        ASSERT_FALSE(server) << path_folder;
        EXPECT_EQ(server.error(), expected);
    }
}

// A zero time-out returns false without connecting, and the 200ms settle confirms no attempt
// arrives.
TEST(WaitForErpPort, ZeroTimeOutMakesNoAttempt) {
    auto listener = testing::LoopbackListener::open();
    ASSERT_TRUE(listener);
    EXPECT_FALSE(wait_for_erp_port(0ms, listener->port()));
    EXPECT_EQ(listener->take_pending_connections(200ms), 0);
}

TEST(WaitForErpPort, OpenPortAnswersAtTheFirstAttempt) {
    auto listener = testing::LoopbackListener::open();
    ASSERT_TRUE(listener);
    // An open port is reached by exactly one connection, with no extra probes.
    EXPECT_TRUE(wait_for_erp_port(60s, listener->port()));
    EXPECT_EQ(listener->take_pending_connections(1000ms), 1);
}

TEST(WaitForErpPort, ClosedPortGivesUpAfterTheTimeOut) {
    // unused_loopback_port gives a port that nothing holds, so every attempt fails until the
    // one-second limit.
    EXPECT_FALSE(wait_for_erp_port(1s, testing::unused_loopback_port()));
}

// The port opens 700ms into the wait, so the wait has to keep retrying rather than give up after
// the first refusal.
TEST(WaitForErpPort, NoticesAPortThatOpensLater) {
    const std::uint16_t port = testing::unused_loopback_port();
    std::optional<testing::LoopbackListener> listener;
    std::thread opener([&] {
        std::this_thread::sleep_for(700ms);
        listener = testing::LoopbackListener::open(port);
    });
    const bool connected = wait_for_erp_port(60s, port);
    opener.join();
    // Another process may bind the freed port first. In that case open returns nothing and the
    // test stops here.
    ASSERT_TRUE(listener) << "port " << port << " was taken meanwhile";
    EXPECT_TRUE(connected);
}

}  // namespace
}  // namespace calvex::erp_sidecar
