/*
 * Answers whether a path is a regular file or a folder by calling stat and testing its mode bits;
 * any stat failure gives false.
 */
#include "platform/fs.hpp"

#include <sys/stat.h>

namespace calvex::platform {
namespace {

bool stat_mode(const std::filesystem::path& path, mode_t& mode) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;  // stat follows links
    mode = info.st_mode;
    return true;
}

}  // namespace

bool is_file(const std::filesystem::path& path) noexcept {
    mode_t mode = 0;
    // mode is tested only after stat has filled it.
    return stat_mode(path, mode) && S_ISREG(mode);
}

bool is_folder(const std::filesystem::path& path) noexcept {
    mode_t mode = 0;
    return stat_mode(path, mode) && S_ISDIR(mode);
}

}  // namespace calvex::platform
