/*
 * Checks the two locks of ErpSidecar, its child slot and its started flag: their first values, and
 * that a FatalError thrown while a guard is held breaks that lock for good, so each later take
 * throws with that lock's own message while the other lock stays usable.
 */
#include "erp_sidecar/erp_sidecar.hpp"

#include <gtest/gtest.h>

#include "erp_sidecar/fatal_error.hpp"

namespace calvex::erp_sidecar {
namespace {

// A holder that fails while holding the lock.
template <class Lock>
void fail_while_holding(Lock&& take) {
    try {
        // The guard is still alive when the throw happens and is destroyed during unwinding; that
        // unwinding is what breaks the lock.
        const auto guard = take();
        throw FatalError("holder failed");
    } catch (const FatalError&) {
    }
}

void expect_fatal(auto&& take, const char* message) {
    // Fails the test if take returns normally; a FatalError thrown instead must carry exactly the
    // given message.
    try {
        take();
        ADD_FAILURE() << "expected the fatal error " << message;
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

TEST(ErpSidecarLocks, StartInTheirInitialState) {
    ErpSidecar sidecar;
    EXPECT_FALSE(sidecar.lock_child()->child.has_value());
    EXPECT_FALSE(sidecar.lock_child()->exit_handled);
    EXPECT_FALSE(*sidecar.lock_started());
}

TEST(ErpSidecarLocks, AFailedHolderBreaksOnlyItsOwnLock) {
    ErpSidecar child_broken;
    fail_while_holding([&] { return child_broken.lock_child(); });
    expect_fatal([&] { child_broken.lock_child(); }, "erp child lock");
    expect_fatal([&] { child_broken.lock_child(); }, "erp child lock");  // stays broken
    EXPECT_NO_THROW(*child_broken.lock_started() = true);

    ErpSidecar started_broken;
    fail_while_holding([&] { return started_broken.lock_started(); });
    expect_fatal([&] { started_broken.lock_started(); }, "erp started lock");
    EXPECT_NO_THROW(started_broken.lock_child());
}

TEST(ErpSidecarLocks, AnExceptionThatDoesNotLeaveTheHolderBreaksNothing) {
    ErpSidecar sidecar;
    {
        const auto guard = sidecar.lock_started();
        try {
            // Thrown and caught while the guard lives, so the guard is later destroyed in the
            // normal way and the lock stays whole.
            throw FatalError("handled inside");
        } catch (const FatalError&) {
        }
    }
    EXPECT_NO_THROW(sidecar.lock_started());
}

}  // namespace
}  // namespace calvex::erp_sidecar
