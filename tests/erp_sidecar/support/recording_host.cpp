/*
 * Gives tests a fake BootHost whose sent events land in a shared Recording. One mutex guards the
 * Recording, and a condition variable wakes waiters on every new event and on release. The host's
 * destructor marks the recording released, so a test that keeps the Recording can wait until the
 * code under test drops the host. The PrintTo overloads make gtest print events and boot statuses
 * as readable text.
 */
#include "erp_sidecar/support/recording_host.hpp"

#include "erp_sidecar/boot_status.hpp"

namespace calvex::erp_sidecar::testing {

void Recording::add(SentEvent event) {
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // The notify comes after the lock is released, so a woken waiter does not block on the mutex
    // at once.
    changed_.notify_all();
}

void Recording::mark_released() {
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<SentEvent> Recording::events() {
    const std::lock_guard lock(mutex_);
    return events_;
}

bool Recording::wait_for_events(std::size_t count, std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before any waiting, so a count already reached returns true at
    // once. False means the bound ran out first.
    return changed_.wait_for(lock, bound, [&] { return events_.size() >= count; });
}

bool Recording::wait_until_released(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return released_; });
}

bool Recording::released() {
    const std::lock_guard lock(mutex_);
    return released_;
}

RecordingHost::RecordingHost(std::shared_ptr<Recording> recording, std::shared_ptr<ErpSidecar> sidecar)
    : recording_(std::move(recording)), sidecar_(std::move(sidecar)) {}

RecordingHost::~RecordingHost() { recording_->mark_released(); }

void RecordingHost::emit_event(std::string_view name, std::string payload_json) {
    SentEvent event{std::string(name), std::move(payload_json)};
    recording_->add(event);
    // on_event runs after the event is recorded, so a callback that looks at the recording already
    // finds this event there.
    if (on_event) on_event(event);
}

std::shared_ptr<ErpSidecar> RecordingHost::erp_sidecar() { return sidecar_; }

SentEvent erp_boot_event(const ErpBootStatus& status) { return {"erp-boot", to_json_text(status)}; }

void PrintTo(const SentEvent& event, std::ostream* out) { *out << event.name << ' ' << event.payload; }

}  // namespace calvex::erp_sidecar::testing

namespace calvex::erp_sidecar {
void PrintTo(const ErpBootStatus& status, std::ostream* out) { *out << to_json_text(status); }
}  // namespace calvex::erp_sidecar
