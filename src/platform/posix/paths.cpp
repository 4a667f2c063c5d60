/*
 * Linux path queries: the executable from the /proc/self/exe link, the working folder from getcwd,
 * canonical paths from realpath with its own allocation, and display text through utf8_lossy.
 */
#include "platform/paths.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/text.hpp"

namespace calvex::platform {

std::expected<std::filesystem::path, Error> current_exe() {
    // The link's target can be longer than any fixed buffer; grow until it fits.
    for (std::size_t size = PATH_MAX;; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::unexpected(Error::last_os_error());
        // readlink neither terminates nor flags truncation, so a result that fills the whole
        // buffer may be cut, and the loop retries with a buffer twice as large.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
        }
    }
}

std::expected<std::filesystem::path, Error> current_dir() {
    for (std::size_t size = PATH_MAX;; size *= 2) {
        std::vector<char> buffer(size);
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            return std::filesystem::path(buffer.data());
        }
        // ERANGE means the buffer was too small; any other failure is reported.
        if (errno != ERANGE) return std::unexpected(Error::last_os_error());
    }
}

std::expected<std::filesystem::path, Error> canonical_path(const std::filesystem::path& path) {
    // realpath allocates the result with malloc when given a null buffer, and it is freed on every
    // return.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) return std::unexpected(Error::last_os_error());
    return std::filesystem::path(resolved.get());
}

std::string path_display(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace calvex::platform
