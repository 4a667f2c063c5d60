/*
 * Locates the folder of the local ERP install. The CALVEX_ERP_ROOT override is tried first, then a
 * fixed list of candidates built from the executable's folder upward and from the working folder.
 * A folder qualifies when it holds package.json and node_modules, and the first match is returned
 * in canonical form.
 */
#include "erp_sidecar/erp_root.hpp"

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace calvex::erp_sidecar {
namespace {

// Counts the executable's folder plus seven ancestors, so that source gives at most 16 candidates
// and the working folder 2 more.
constexpr int walked_folders = 8;

// The folder above, or none at a root. A trailing separator names the same folder.
std::optional<std::filesystem::path> parent_of(std::filesystem::path folder) {
    // A path ending in a separator has an empty filename, so /opt/app/ first becomes /opt/app and
    // then yields /opt. A bare root has no relative path, which stops the upward walk early.
    if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
    if (!folder.has_relative_path()) return std::nullopt;
    return folder.parent_path();
}

void add_pair(std::vector<std::filesystem::path>& candidates, const std::filesystem::path& folder) {
    candidates.push_back(folder / ERP_FOLDER_NAME);
    // The ".." is kept literal, so X/../name names the same folder as the next step's first
    // candidate, parent-of-X/name.
    candidates.push_back(folder / ".." / ERP_FOLDER_NAME);
}

}  // namespace

bool is_erp_root(const std::filesystem::path& folder) {
    return platform::is_file(folder / "package.json") && platform::is_folder(folder / "node_modules");
}

std::vector<std::filesystem::path> erp_root_candidates(const std::optional<std::filesystem::path>& executable,
                                                       const std::optional<std::filesystem::path>& working_dir) {
    std::vector<std::filesystem::path> candidates;
    std::optional<std::filesystem::path> folder = executable ? parent_of(*executable) : std::nullopt;
    for (int walked = 0; folder && walked < walked_folders; ++walked) {
        add_pair(candidates, *folder);
        folder = parent_of(*folder);
    }
    if (working_dir) add_pair(candidates, *working_dir);
    return candidates;
}

std::optional<std::filesystem::path> find_erp_root(const std::optional<std::string>& override_root,
                                                   std::span<const std::filesystem::path> candidates) {
    if (override_root) {
        // Taken as given: not trimmed, relative to the working folder.
        const std::filesystem::path folder = platform::path_from_utf8(*override_root);
        // An override that is not an ERP root does not end the search; the candidates are tried
        // next.
        if (is_erp_root(folder)) return platform::canonical_or_given(folder);
    }
    for (const auto& candidate : candidates) {
        if (is_erp_root(candidate)) return platform::canonical_or_given(candidate);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_erp_root() {
    const auto override_root = platform::env_text("CALVEX_ERP_ROOT");
    auto executable = platform::current_exe();
    auto working_dir = platform::current_dir();
    // When current_exe or current_dir fails, that source adds no candidates, and the search rests
    // on the override and the other source.
    const auto candidates =
        erp_root_candidates(executable ? std::optional(*std::move(executable)) : std::nullopt,
                            working_dir ? std::optional(*std::move(working_dir)) : std::nullopt);
    return find_erp_root(override_root, candidates);
}

}  // namespace calvex::erp_sidecar
