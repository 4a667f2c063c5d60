#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

#include "erp_sidecar/boot_sequence.hpp"
#include "erp_sidecar/fatal_error.hpp"
#include "erp_sidecar/server_slot.hpp"
#include "erp_sidecar/support/erp_fixture.hpp"
#include "erp_sidecar/support/loopback.hpp"
#include "erp_sidecar/support/recording_host.hpp"
#include "erp_sidecar/support/scoped_env.hpp"
#include "erp_sidecar/support/temp_dir.hpp"

namespace calvex::erp_sidecar::testing {

// Local-ERP mode with CALVEX_ERP_ROOT naming tmp/erp (which a test may or may not turn
// into an ERP folder) and a port of its own, so that these tests can run side by side.
class BootFixture : public ::testing::Test {
protected:
    ~BootFixture() override {
        // Leave no server behind, whatever the test did.
        try {
            end_server_at_exit(*sidecar);
        } catch (const FatalError&) {
        }
    }

    static std::vector<SentEvent> events_of(std::initializer_list<ErpBootStatus> statuses) {
        std::vector<SentEvent> events;
        for (const auto& status : statuses) events.push_back(erp_boot_event(status));
        return events;
    }

    bool started() { return *sidecar->lock_started(); }
    std::optional<std::uint32_t> stored_server_pid() {
        const auto slot = sidecar->lock_child();
        if (!slot->child) return std::nullopt;
        return slot->child->id();
    }

    TempDir tmp;
    const std::filesystem::path root = tmp.path() / "erp";
    ScopedEnv local_mode{"CALVEX_LOCAL_ERP", "1"};
    ScopedEnv root_override{"CALVEX_ERP_ROOT", root.string()};
    BootSettings settings{unused_loopback_port(), std::chrono::seconds(60)};
    std::shared_ptr<ErpSidecar> sidecar = std::make_shared<ErpSidecar>();
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    RecordingHost host{recording, sidecar};
};

}  // namespace calvex::erp_sidecar::testing
