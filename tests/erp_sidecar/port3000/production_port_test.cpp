// The starter with its production settings: port 3000 and the 180 s time-out. These tests
// share the port with each other and run under the CTest lock erp_port_3000.
#include <gtest/gtest.h>

#include "erp_sidecar/boot_sequence.hpp"
#include "erp_sidecar/boot_status_command.hpp"
#include "erp_sidecar/run_event.hpp"
#include "erp_sidecar/support/erp_fixture.hpp"
#include "erp_sidecar/support/loopback.hpp"
#include "erp_sidecar/support/processes.hpp"
#include "erp_sidecar/support/recording_host.hpp"
#include "erp_sidecar/support/scoped_env.hpp"
#include "erp_sidecar/support/temp_dir.hpp"

namespace calvex::erp_sidecar {
namespace {

using namespace std::chrono_literals;
using testing::Recording;
using testing::RecordingHost;
using testing::ScopedEnv;

// Skips rather than fails when another program already listens on port 3000, since these tests
// must be the ones that open it.
#define SKIP_UNLESS_PORT_3000_IS_FREE()                                                                    \
    do {                                                                                                   \
        if (!testing::LoopbackListener::open(ERP_PORT)) {                                                  \
            GTEST_SKIP() << "127.0.0.1:3000 is held by another program; the production-port tests need it " \
                            "free";                                                                       \
        }                                                                                                  \
    } while (false)

class ProductionPort : public ::testing::Test {
protected:
    // Sends the exit run event after each test so that a server the test booted is ended; a
    // FatalError from it is swallowed so teardown cannot fail the test.
    void TearDown() override {
        try {
            on_run_event(host, RunEvent::exit);
        } catch (const FatalError&) {
        }
    }

    // Members are built in order: the temporary folder, the root path inside it, the environment
    // overrides that put the starter in local mode at that root, then the shared sidecar and
    // recording that the host hands to the code under test.
    testing::TempDir tmp;
    const std::filesystem::path root = tmp.path() / "erp";
    ScopedEnv local_mode{"CALVEX_LOCAL_ERP", "1"};
    ScopedEnv root_override{"CALVEX_ERP_ROOT", root.string()};
    std::shared_ptr<ErpSidecar> sidecar = std::make_shared<ErpSidecar>();
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    RecordingHost host{recording, sidecar};
};

TEST_F(ProductionPort, BootsTheServerOnPort3000AndEndsItsTreeAtExit) {
    SKIP_UNLESS_PORT_3000_IS_FREE();
    testing::make_erp_root(root, testing::ServerBehaviour::listens);
    auto detached = std::make_shared<Recording>();

    // No settings are passed, so the boot uses the production port and time-out; it records into
    // detached, apart from the fixture's host.
    start_erp_boot(std::make_unique<RecordingHost>(detached, sidecar));  // production settings

    // 200 s is longer than the 180 s port time-out, so release is awaited even on the slowest
    // path.
    ASSERT_TRUE(detached->wait_until_released(200s));
    ASSERT_EQ(detached->events(), (std::vector{testing::erp_boot_event(starting_status()),
                                               testing::erp_boot_event(ready_status())}));
    const auto record = testing::wait_for_server_record(root);
    ASSERT_TRUE(record);
    // The port reaches the server as its last argument.
    EXPECT_EQ(record->argv.back(), "3000");
    // After the boot the status command finds the port answering and reports the server as the
    // app's own.
    EXPECT_EQ(erp_boot_status(*sidecar), reachable_status(true));

    on_run_event(host, RunEvent::exit);

    // Exit must end both the server and the child it started, and leave no member of its process
    // group running.
    EXPECT_TRUE(testing::wait_until_ended({record->pid, record->child_pid}));
    EXPECT_TRUE(testing::running_group_members(record->pid).empty());
    // Once the server is gone the status falls back to still_starting_status.
    EXPECT_EQ(erp_boot_status(*sidecar), still_starting_status());
}

TEST_F(ProductionPort, AnyProgramOnPort3000CountsAsAnActiveServer) {
    SKIP_UNLESS_PORT_3000_IS_FREE();
    testing::make_erp_root(root, testing::ServerBehaviour::listens);
    // A plain loopback listener, not an ERP server, now holds the port.
    auto other_program = testing::LoopbackListener::open(ERP_PORT);
    ASSERT_TRUE(other_program);
    auto detached = std::make_shared<Recording>();

    start_erp_boot(std::make_unique<RecordingHost>(detached, sidecar));

    ASSERT_TRUE(detached->wait_until_released());
    EXPECT_EQ(detached->events(), std::vector{testing::erp_boot_event(already_active_status())});
    // The port answers but the app started nothing, so the status says it is not managed by the
    // app.
    EXPECT_EQ(erp_boot_status(*sidecar), reachable_status(false));
    EXPECT_EQ(other_program->take_pending_connections(1000ms), 2);  // the boot thread's probe and the command's
    // No process was started with the ERP root among its arguments.
    EXPECT_TRUE(testing::running_processes_with_argument(root.string()).empty());
}

TEST_F(ProductionPort, ThinClientModeNeverProbes) {
    SKIP_UNLESS_PORT_3000_IS_FREE();
    // Unsetting the variable switches this test alone to thin-client mode.
    const ScopedEnv thin("CALVEX_LOCAL_ERP", std::nullopt);
    auto listener = testing::LoopbackListener::open(ERP_PORT);
    ASSERT_TRUE(listener);

    start_erp_boot(std::make_unique<RecordingHost>(recording, sidecar));
    EXPECT_EQ(erp_boot_status(*sidecar), thin_client_status());

    // Thin-client mode sends its one status and nothing else.
    EXPECT_EQ(recording->events(), std::vector{testing::erp_boot_event(thin_client_status())});
    // The listener sees no connection, so no probe reached the port.
    EXPECT_EQ(listener->take_pending_connections(200ms), 0);
}

}  // namespace
}  // namespace calvex::erp_sidecar
