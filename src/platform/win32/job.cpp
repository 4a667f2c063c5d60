#include "platform/win32/job.hpp"

namespace calvex::platform::win32 {

std::expected<KillOnCloseJob, Error> KillOnCloseJob::create() {
    UniqueHandle handle(::CreateJobObjectW(nullptr, nullptr));
    if (!handle) return std::unexpected(Error::last_os_error());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(handle.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return std::unexpected(Error::last_os_error());
    }
    return KillOnCloseJob(std::move(handle));
}

std::expected<void, Error> KillOnCloseJob::assign(HANDLE process) const {
    if (!::AssignProcessToJobObject(handle_.get(), process)) return std::unexpected(Error::last_os_error());
    return {};
}

const KillOnCloseJob* background_job() {
    // Deliberately never destroyed: closing the handle would end every background
    // process, which only the end of this process may do.
    static const KillOnCloseJob* const job = [] {
        auto made = KillOnCloseJob::create();
        return made ? new KillOnCloseJob(*std::move(made)) : nullptr;
    }();
    return job;
}

}  // namespace calvex::platform::win32
