#pragma once
// A job object whose processes end when its last handle is closed. The kernel closes our
// handle when this process ends, however it ends, so whatever is in the job cannot
// outlive us; processes started inside it (a server's own children) join it as well.

#include <expected>

#include "platform/error.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/windows.hpp"

namespace calvex::platform::win32 {

class KillOnCloseJob {
public:
    static std::expected<KillOnCloseJob, Error> create();

    // The process and what it starts from then on belong to the job.
    std::expected<void, Error> assign(HANDLE process) const;
    HANDLE get() const noexcept { return handle_.get(); }

private:
    explicit KillOnCloseJob(UniqueHandle handle) : handle_(std::move(handle)) {}
    UniqueHandle handle_;  // not inheritable: no child may keep the job alive
};

// The job of this process's background processes, made on first use and never closed
// by us. Null when it could not be made.
const KillOnCloseJob* background_job();

}  // namespace calvex::platform::win32
