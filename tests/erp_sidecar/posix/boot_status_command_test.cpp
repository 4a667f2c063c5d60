/*
 * Checks what erp_boot_status answers from three inputs: the CALVEX_LOCAL_ERP switch, whether a
 * loopback listener holds the port, and the started flag that ErpSidecar keeps behind a lock. Some
 * cases set these directly. Others run erp_boot_thread and ask the command while the thread is
 * reporting or after it has returned. break_started_lock leaves the started lock so that
 * erp_boot_status then fails with "erp started lock", and two tests build on that state.
 */
#include "erp_sidecar/boot_status_command.hpp"

#include <gtest/gtest.h>

#include "erp_sidecar/posix/boot_fixture.hpp"
#include "erp_sidecar/fatal_error.hpp"

namespace calvex::erp_sidecar {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::ServerBehaviour;
using BootStatusCommand = testing::BootFixture;

// Takes the started guard and throws while it is still held, so the guard's scope ends by an
// exception. The fatal-lock test below shows the lock counts as broken afterwards.
void break_started_lock(ErpSidecar& sidecar) {
    try {
        const auto guard = sidecar.lock_started();
        throw FatalError("holder failed");
    } catch (const FatalError&) {
    }
}

// Each row fixes the mode, the port state and the flag, and gives the expected answer and how many
// connections the command makes. In every row the answer is ready and carries no error.
TEST_F(BootStatusCommand, AnswerFollowsModePortAndStartedFlag) {
    struct Case {
        const char* name;
        bool local;
        bool port_open;
        bool started;
        ErpBootStatus answer;
        int probes;
    };
    const Case cases[] = {
        {"thin client, port open", false, true, true, thin_client_status(), 0},
        {"thin client, port closed", false, false, false, thin_client_status(), 0},
        {"port open, not started by us", true, true, false, reachable_status(false), 1},
        {"port open, started by us", true, true, true, reachable_status(true), 1},
        {"port closed, started by us", true, false, true, still_starting_status(), 0},
        {"port closed, nothing started", true, false, false, not_started_status(), 0},
    };
    for (const auto& c : cases) {
        // An empty optional leaves the variable unset, and "1" turns local mode on.
        const ScopedEnv mode("CALVEX_LOCAL_ERP", c.local ? std::optional<std::string>("1") : std::nullopt);
        ErpSidecar state;
        *state.lock_started() = c.started;
        // The listener is opened in every row so that the port is known to be free of other
        // owners. Closing it then yields a closed port on that same number.
        auto listener = testing::LoopbackListener::open(settings.port);
        ASSERT_TRUE(listener);
        if (!c.port_open) listener->close();

        const auto answer = erp_boot_status(state, settings.port);

        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_TRUE(answer.ready) << c.name;
        EXPECT_EQ(answer.error, std::nullopt) << c.name;
        // Only a closed listener can take no connections. The wait is 1000ms when one probe is
        // expected and 200ms to confirm that none arrives. For example, "thin client, port open"
        // expects 0, so thin-client mode never touches the port.
        if (c.port_open) {
            EXPECT_EQ(listener->take_pending_connections(c.probes ? 1000ms : 200ms), c.probes) << c.name;
        }
    }
}

// Even with a broken started lock, thin-client mode answers normally, so it never reads the flag.
TEST_F(BootStatusCommand, ThinClientModeTakesNoLock) {
    const ScopedEnv thin("CALVEX_LOCAL_ERP", "0");
    break_started_lock(*sidecar);
    EXPECT_EQ(erp_boot_status(*sidecar, settings.port), thin_client_status());
}

TEST_F(BootStatusCommand, BrokenStartedLockIsFatal) {
    break_started_lock(*sidecar);
    try {
        erp_boot_status(*sidecar, settings.port);
        ADD_FAILURE() << "expected a fatal error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "erp started lock");
    }
}

// The server never listens, so the boot thread reports starting and then times out after 1500ms.
TEST_F(BootStatusCommand, ReadyWhileStartingThenStillStartingAfterTheTimeOutUntilThePortOpens) {
    testing::make_erp_root(root, ServerBehaviour::never_listens);
    settings.port_timeout = 1500ms;
    std::vector<ErpBootStatus> answers_while_starting;
    // on_event runs for each event the boot thread sends. The status is asked from inside the
    // thread at the moment "starting" goes out, when the flag is not yet set.
    host.on_event = [&](const testing::SentEvent& event) {
        if (event == testing::erp_boot_event(starting_status())) {
            answers_while_starting.push_back(erp_boot_status(*sidecar, settings.port));
        }
    };

    erp_boot_thread(host, settings);
    ASSERT_EQ(recording->events(), events_of({starting_status(), timeout_status()}));

    EXPECT_EQ(answers_while_starting, std::vector{not_started_status()});
    // After the time-out the flag stays set, so a closed port means still starting. Once a
    // listener appears, the answer becomes reachable and started by us.
    EXPECT_EQ(erp_boot_status(*sidecar, settings.port), still_starting_status());
    auto late_listener = testing::LoopbackListener::open(settings.port);
    ASSERT_TRUE(late_listener);
    EXPECT_EQ(erp_boot_status(*sidecar, settings.port), reachable_status(true));
}

TEST_F(BootStatusCommand, ReachableWhileTheServerAnswers) {
    testing::make_erp_root(root, ServerBehaviour::listens);
    erp_boot_thread(host, settings);
    ASSERT_EQ(recording->events(), events_of({starting_status(), ready_status()}));
    EXPECT_EQ(erp_boot_status(*sidecar, settings.port), reachable_status(true));
}

// The boot thread finds the port already taken, reports it as active, and leaves the flag unset.
// The answer is therefore reachable but not ours, and becomes "not started" once the port closes.
TEST_F(BootStatusCommand, AnActiveServerThatStopsLaterMeansNotStarted) {
    auto listener = testing::LoopbackListener::open(settings.port);
    ASSERT_TRUE(listener);
    erp_boot_thread(host, settings);
    ASSERT_EQ(recording->events(), events_of({already_active_status()}));
    EXPECT_EQ(erp_boot_status(*sidecar, settings.port), reachable_status(false));

    listener->close();
    EXPECT_EQ(erp_boot_status(*sidecar, settings.port), not_started_status());
}

}  // namespace
}  // namespace calvex::erp_sidecar
