#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "erp_sidecar/boot_host.hpp"
#include "erp_sidecar/boot_status.hpp"

namespace calvex::erp_sidecar::testing {

struct SentEvent {
    std::string name;
    std::string payload;
    bool operator==(const SentEvent&) const = default;
};

// Readable test failure output.
void PrintTo(const SentEvent& event, std::ostream* out);

// What a RecordingHost saw; shared, so that a test can watch a host it handed over.
class Recording {
public:
    void add(SentEvent event);
    void mark_released();

    std::vector<SentEvent> events();
    // Wait bounds only keep a broken test from hanging; they assert nothing about speed.
    bool wait_for_events(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(60));
    bool wait_until_released(std::chrono::seconds bound = std::chrono::seconds(60));
    bool released();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SentEvent> events_;
    bool released_ = false;
};

// Stands in for the application handle (which needs a running window): records every
// event it is asked to send and hands out the given state (null = not registered).
class RecordingHost : public BootHost {
public:
    RecordingHost(std::shared_ptr<Recording> recording, std::shared_ptr<ErpSidecar> sidecar);
    ~RecordingHost() override;

    // Runs on the sending thread right after an event was recorded.
    std::function<void(const SentEvent&)> on_event;

    void emit_event(std::string_view name, std::string payload_json) override;
    std::shared_ptr<ErpSidecar> erp_sidecar() override;

private:
    std::shared_ptr<Recording> recording_;
    std::shared_ptr<ErpSidecar> sidecar_;
};

// The erp-boot event a status becomes.
SentEvent erp_boot_event(const ErpBootStatus& status);

}  // namespace calvex::erp_sidecar::testing

namespace calvex::erp_sidecar {
void PrintTo(const ErpBootStatus& status, std::ostream* out);
}  // namespace calvex::erp_sidecar
