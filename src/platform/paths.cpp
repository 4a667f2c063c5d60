/*
 * Canonicalises a path, returning it unchanged and dropping the error when resolution fails.
 */
#include "platform/paths.hpp"

namespace calvex::platform {

std::filesystem::path canonical_or_given(const std::filesystem::path& path) {
    auto canonical = canonical_path(path);
    return canonical ? *std::move(canonical) : path;
}

}  // namespace calvex::platform
