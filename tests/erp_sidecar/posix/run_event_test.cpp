/*
 * Checks on_run_event. Only RunEvent::exit ends the ERP server that the boot thread started, along
 * with its process group and the child the fixture server spawns, and then clears the stored pid.
 * The tests cover a server that already ended, no server at all, a server started after the exit,
 * and the fatal cases of missing state and a broken child lock. Pids come from the fixture's
 * server-record.json.
 */
#include "erp_sidecar/run_event.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "erp_sidecar/posix/boot_fixture.hpp"
#include "erp_sidecar/boot_status_command.hpp"
#include "erp_sidecar/fatal_error.hpp"
#include "erp_sidecar/support/processes.hpp"

namespace calvex::erp_sidecar {
namespace {

using testing::ServerBehaviour;
using ExitHandling = testing::BootFixture;

TEST_F(ExitHandling, EndsTheServerAndEveryProcessItStarted) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    erp_boot_thread(host, settings);
    ASSERT_EQ(recording->events(), events_of({starting_status(), ready_status()}));
    // The record carries both the server's pid and the pid of the child it started.
    const auto record = testing::wait_for_server_record(root);
    ASSERT_TRUE(record);

    // Any other event must leave both processes running.
    on_run_event(host, RunEvent::other);
    EXPECT_TRUE(testing::is_running(record->pid)) << "only the exit ends the server";
    EXPECT_TRUE(testing::is_running(record->child_pid));

    on_run_event(host, RunEvent::exit);

    // The server is already gone when the call returns. The child is only required to end
    // eventually.
    EXPECT_FALSE(testing::is_running(record->pid)) << "ended and reaped before the callback returned";
    EXPECT_TRUE(testing::wait_until_ended({record->child_pid}));
    // The server's pid is used as the process group id here, so the whole group must be empty.
    EXPECT_TRUE(testing::running_group_members(record->pid).empty());
    // The fixture's child takes the root as an argument, which catches any process left from the
    // tree.
    EXPECT_TRUE(testing::running_processes_with_argument(root.string()).empty());
    EXPECT_FALSE(stored_server_pid());
    // The server we started has gone and its port is closed again.
    EXPECT_EQ(erp_boot_status(*sidecar, settings.port), still_starting_status());
}

TEST_F(ExitHandling, AServerThatEndedByItselfIsNoProblem) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    erp_boot_thread(host, settings);
    const auto pid = stored_server_pid();
    ASSERT_TRUE(pid);
    const auto record = testing::wait_for_server_record(root);
    ASSERT_TRUE(record);
    // Gone and reaped behind the starter's back: ending it now fails, which is ignored.
    ::killpg(static_cast<pid_t>(*pid), SIGKILL);
    ::waitpid(static_cast<pid_t>(*pid), nullptr, 0);
    ASSERT_TRUE(testing::wait_until_ended({record->child_pid}));

    // This must not throw even though ending the stored server fails; only the cleared pid is
    // checked.
    on_run_event(host, RunEvent::exit);

    EXPECT_FALSE(stored_server_pid());
}

TEST_F(ExitHandling, WithoutAStoredServerThereIsNothingToEnd) {
    on_run_event(host, RunEvent::exit);
    EXPECT_FALSE(stored_server_pid());
}

// The exit comes first, so the boot thread starts the server and must end it right away rather
// than store it.
TEST_F(ExitHandling, AServerStartedAfterTheExitIsEndedAtOnce) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    on_run_event(host, RunEvent::exit);

    erp_boot_thread(host, settings);

    // Nothing more is reported once the program is ending.
    EXPECT_EQ(recording->events(), events_of({starting_status()}));
    EXPECT_TRUE(started());
    EXPECT_FALSE(stored_server_pid());
    EXPECT_TRUE(testing::wait_until_ended(testing::running_processes_with_argument(root.string())));
    // The fixture writes this record only after its listen call succeeds, so a missing file shows
    // the server was ended before that point.
    EXPECT_FALSE(std::filesystem::exists(root / "server-record.json")) << "the server got as far as listening";
}

TEST_F(ExitHandling, MissingStateOrBrokenLockIsFatal) {
    // A host with no sidecar state: exit needs the state and throws, while other events do not
    // touch it.
    testing::RecordingHost stateless(recording, nullptr);
    EXPECT_THROW(on_run_event(stateless, RunEvent::exit), FatalError);
    EXPECT_NO_THROW(on_run_event(stateless, RunEvent::other));

    // Leaves the child lock the same way break_started_lock leaves the started one, by throwing
    // while the guard is held.
    try {
        const auto guard = sidecar->lock_child();
        throw FatalError("holder failed");
    } catch (const FatalError&) {
    }
    try {
        on_run_event(host, RunEvent::exit);
        ADD_FAILURE() << "expected a fatal error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "erp child lock");
    }
}

}  // namespace
}  // namespace calvex::erp_sidecar
