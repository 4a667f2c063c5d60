#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace calvex::erp_sidecar {

inline constexpr const char* ERP_FOLDER_NAME = "tesk-erp-v2";

// package.json is a regular file and node_modules a folder, links followed; anything
// that cannot be examined counts as missing.
bool is_erp_root(const std::filesystem::path& folder);

// The folders to try, in order: for the executable's folder and up to seven folders above
// it, X/tesk-erp-v2 then X/../tesk-erp-v2 (the ".." stays unresolved); then the same two
// for the working folder. An absent executable path or working folder adds nothing.
std::vector<std::filesystem::path> erp_root_candidates(const std::optional<std::filesystem::path>& executable,
                                                       const std::optional<std::filesystem::path>& working_dir);

// The override when it is an ERP root, else the first candidate that is one; the result
// in canonical form (as given when canonicalisation fails).
std::optional<std::filesystem::path> find_erp_root(const std::optional<std::string>& override_root,
                                                   std::span<const std::filesystem::path> candidates);

// The search with CALVEX_ERP_ROOT, the running executable and the current folder.
std::optional<std::filesystem::path> find_erp_root();

}  // namespace calvex::erp_sidecar
