/*
 * Drives erp_boot_thread and start_erp_boot through each boot outcome on the fixture's own port:
 * thin-client mode, a port already answering, a missing root or script, no node on PATH, and a
 * server that listens, never listens or exits. Each test checks the events sent to the recording
 * host, whether the started flag and the child slot were set, and which processes remain. The last
 * tests break a sidecar lock or withhold the sidecar state to show that a FatalError ends only the
 * boot thread, with the server either stored for exit or already ended.
 */
#include "erp_sidecar/boot_sequence.hpp"

#include <gtest/gtest.h>

#include "erp_sidecar/posix/boot_fixture.hpp"
#include "erp_sidecar/fatal_error.hpp"
#include "erp_sidecar/support/processes.hpp"

namespace calvex::erp_sidecar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::BootFixture;
using testing::Recording;
using testing::RecordingHost;
using testing::ScopedEnv;
using testing::ServerBehaviour;

using BootSequence = BootFixture;

TEST_F(BootSequence, ThinClientModeSendsOneEventAndStartsNoThread) {
    const ScopedEnv thin("CALVEX_LOCAL_ERP", std::nullopt);
    testing::make_erp_root(root, ServerBehaviour::listens);
    auto thin_recording = std::make_shared<Recording>();

    start_erp_boot(std::make_unique<RecordingHost>(thin_recording, sidecar), settings);

    // The handle was let go before start_erp_boot returned: no thread holds it.
    EXPECT_TRUE(thin_recording->released());
    // Thin-client mode sends only its status, without the starting status first.
    EXPECT_EQ(thin_recording->events(), events_of({thin_client_status()}));
    EXPECT_FALSE(stored_server_pid());
}

TEST_F(BootSequence, AServerAlreadyAnsweringIsReportedAndNothingIsStarted) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    // A listener on the fixture's port makes the boot thread find a server already answering.
    auto listener = testing::LoopbackListener::open(settings.port);
    ASSERT_TRUE(listener);

    erp_boot_thread(host, settings);

    EXPECT_EQ(recording->events(), events_of({already_active_status()}));
    // Exactly one connection: the boot thread probes once and, finding an answer, starts nothing.
    EXPECT_EQ(listener->take_pending_connections(1000ms), 1);
    EXPECT_FALSE(stored_server_pid());
    EXPECT_FALSE(started());
    EXPECT_TRUE(testing::running_processes_with_argument(root.string()).empty());
}

TEST_F(BootSequence, NoErpRoot) {
    erp_boot_thread(host, settings);
    // With no ERP folder the starting status goes out first and the no-root status ends the
    // sequence, without setting started.
    EXPECT_EQ(recording->events(), events_of({starting_status(), no_root_status()}));
    EXPECT_FALSE(started());
}

TEST_F(BootSequence, NextScriptMissing) {
    // The folder exists but lacks the script, so the message names the root folder.
    testing::make_erp_root_without_script(root);
    erp_boot_thread(host, settings);
    EXPECT_EQ(recording->events(),
              events_of({starting_status(),
                         start_skipped_status("ERP nicht installiert (node_modules fehlt). Bitte in " + root.string() +
                                              " einmal `npm install` ausf\xC3\xBChren.")}));
    EXPECT_FALSE(started());
}

TEST_F(BootSequence, NodeNotFound) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    const fs::path no_node = tmp.path() / "bin-without-node";
    fs::create_directories(no_node);
    // PATH holds only an empty folder, so node cannot be found; the spawn error text is carried
    // into the message.
    const ScopedEnv path("PATH", no_node.string());

    erp_boot_thread(host, settings);

    EXPECT_EQ(recording->events(),
              events_of({starting_status(),
                         start_skipped_status(
                             "ERP konnte nicht gestartet werden: program not found. Ist Node.js installiert?")}));
    EXPECT_FALSE(started());
    EXPECT_FALSE(stored_server_pid());
}

TEST_F(BootSequence, PortOpensAndTheServerIsKept) {
    testing::make_erp_root(root, ServerBehaviour::listens);

    erp_boot_thread(host, settings);

    EXPECT_EQ(recording->events(), events_of({starting_status(), ready_status()}));
    EXPECT_TRUE(started());
    const auto record = testing::wait_for_server_record(root);
    ASSERT_TRUE(record);
    // The child slot holds the process the server recorded as its own pid, so exit ends that
    // process.
    EXPECT_EQ(stored_server_pid(), static_cast<std::uint32_t>(record->pid));
}

TEST_F(BootSequence, PortStaysClosedUntilTheTimeOut) {
    testing::make_erp_root(root, ServerBehaviour::never_listens);
    // Shortened from the fixture's 60 s so the never-listening server times out after 1.5 s.
    settings.port_timeout = 1500ms;

    erp_boot_thread(host, settings);

    EXPECT_EQ(recording->events(), events_of({starting_status(), timeout_status()}));
    EXPECT_TRUE(started());  // also when the port never opened
    // The server stays in the slot despite the time-out, so exit still ends it.
    EXPECT_TRUE(stored_server_pid());
}

TEST_F(BootSequence, AServerThatEndsAtOnceEndsTheWaitWithItsExitCode) {
    testing::make_erp_root(root, ServerBehaviour::exits);
    settings.port_timeout = 180s;  // never reached: the wait ends with the server

    erp_boot_thread(host, settings);

    EXPECT_EQ(recording->events(), events_of({starting_status(), server_ended_status(3)}));
    // The error text is the no-answer sentence followed by the exit-code sentence.
    EXPECT_EQ(server_ended_status(3).error,
              "Der ERP-Server antwortet nicht auf http://127.0.0.1:3000. Der ERP-Server wurde mit Exit-Code 3 beendet.");
    EXPECT_TRUE(started());
    const auto record = testing::wait_for_server_record(root);
    ASSERT_TRUE(record);
    EXPECT_TRUE(testing::wait_until_ended({record->child_pid})) << "what the server started goes with it";
}

TEST_F(BootSequence, RunsDetachedAndLetsGoOfTheHandleWhenDone) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    auto detached = std::make_shared<Recording>();

    start_erp_boot(std::make_unique<RecordingHost>(detached, sidecar), settings);

    // Release comes once the detached thread drops its host, after both events were sent.
    ASSERT_TRUE(detached->wait_until_released());
    EXPECT_EQ(detached->events(), events_of({starting_status(), ready_status()}));
    EXPECT_TRUE(stored_server_pid());
}

TEST_F(BootSequence, MissingStateEndsTheThreadAfterTheStartingStatus) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    // A host without sidecar state makes the thread throw after the starting status.
    RecordingHost stateless(recording, nullptr);

    EXPECT_THROW(erp_boot_thread(stateless, settings), FatalError);

    EXPECT_EQ(recording->events(), events_of({starting_status()}));
    // No process has the root as an argument, so the throw came before any server was started.
    EXPECT_TRUE(testing::running_processes_with_argument(root.string()).empty());
}

TEST_F(BootSequence, FatalErrorOnTheDetachedThreadEndsOnlyThatThread) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    auto detached = std::make_shared<Recording>();

    ::testing::internal::CaptureStderr();
    // Stderr is captured while the detached thread runs without state; its FatalError is printed
    // there and only that thread ends, while the test process goes on.
    start_erp_boot(std::make_unique<RecordingHost>(detached, nullptr), settings);
    const bool released = detached->wait_until_released();
    const std::string printed = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(released);
    EXPECT_EQ(detached->events(), events_of({starting_status()}));
    // The printed text must name the sidecar state type that was missing.
    EXPECT_NE(printed.find("calvex_desktop_lib::erp_sidecar::ErpSidecar"), std::string::npos) << printed;
}

TEST_F(BootSequence, BrokenStartedLockEndsTheThreadAfterTheServerWasKept) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    // Breaks the started lock beforehand as the lock tests do, by throwing while its guard is
    // held.
    try {
        const auto guard = sidecar->lock_started();
        throw FatalError("holder failed");
    } catch (const FatalError&) {
    }

    try {
        erp_boot_thread(host, settings);
        ADD_FAILURE() << "expected a fatal error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "erp started lock");
    }
    EXPECT_EQ(recording->events(), events_of({starting_status()}));
    // The server was stored in the child slot before the broken started lock was taken, so the
    // fixture's destructor can still end it.
    EXPECT_TRUE(stored_server_pid());  // still ended at exit
}

TEST_F(BootSequence, BrokenChildLockEndsTheThreadAndLeavesNoServerRunning) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    // With the child lock broken the spawned server cannot be stored in the slot.
    try {
        const auto guard = sidecar->lock_child();
        throw FatalError("holder failed");
    } catch (const FatalError&) {
    }

    try {
        erp_boot_thread(host, settings);
        ADD_FAILURE() << "expected a fatal error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "erp child lock");
    }
    EXPECT_EQ(recording->events(), events_of({starting_status()}));
    // Every process started with the root as an argument must end, since none is left in the slot
    // for exit to end.
    EXPECT_TRUE(testing::wait_until_ended(testing::running_processes_with_argument(root.string())));
}

}  // namespace
}  // namespace calvex::erp_sidecar
