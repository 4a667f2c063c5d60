#pragma once

#include <string_view>
#include <vector>

namespace calvex::erp_sidecar::testing {

// Whether the process exists and has not ended (a zombie has ended).
bool is_running(int pid);

// Running processes of the process group.
std::vector<int> running_group_members(int process_group);

// Running processes with an argument that contains `text`.
std::vector<int> running_processes_with_argument(std::string_view text);

// Waits (bounded) until none of the processes runs any more; true when that happened.
bool wait_until_ended(const std::vector<int>& pids);

}  // namespace calvex::erp_sidecar::testing
