#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace calvex::erp_sidecar::testing {

enum class ServerBehaviour {
    listens,        // opens the host and port it is given
    never_listens,  // runs but never opens a port
    exits,          // starts its child, then ends at once with exit code 3
};

// Makes `root` an ERP folder (package.json, node_modules) whose Next script is a small
// Node.js server standing in for the real ERP application. The server starts one child
// process of its own (so that ending the whole tree can be checked) and writes
// server-record.json into the root once it is up.
void make_erp_root(const std::filesystem::path& root, ServerBehaviour behaviour);

// An ERP folder whose node_modules lacks the Next script.
void make_erp_root_without_script(const std::filesystem::path& root);

struct ServerRecord {
    std::vector<std::string> argv;  // everything after the node executable: its options, the script, the script's arguments
    std::string cwd;
    int pid = 0;
    int child_pid = 0;
};

// The record of a started fixture server, waited for up to `bound`.
std::optional<ServerRecord> wait_for_server_record(const std::filesystem::path& root,
                                                   std::chrono::seconds bound = std::chrono::seconds(30));

}  // namespace calvex::erp_sidecar::testing
