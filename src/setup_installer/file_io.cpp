/*
 * Reads and writes whole files through C stdio, opening by wide path on Windows. The File pointer
 * closes the stream on every exit, but write_file closes it explicitly so that a failed close is
 * reported too.
 */
#include "setup_installer/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace calvex::setup_installer {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  // The wide form opens names that the ANSI code page cannot spell.
  return File(::_wfopen(path.c_str(), write ? L"wb" : L"rb"));
#else
  return File(std::fopen(path.c_str(), write ? "wb" : "rb"));
#endif
}

std::string errno_text(int code) { return std::generic_category().message(code); }

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const File file = open(path, false);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // Written as a subtraction so that the sum cannot overflow; bytes.size() never exceeds
    // max_bytes. With a maximum of 10, 8 bytes held and 5 just read, 5 > 2, so the result is
    // nullopt.
    if (n > max_bytes - bytes.size()) return std::nullopt;
    bytes.append(buffer, n);
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // errno is cleared so that an older value is never reported; EIO stands in when the failing call
  // set none.
  errno = 0;
  File file = open(path, true);
  if (!file) return std::unexpected(errno_text(errno != 0 ? errno : EIO));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return std::unexpected(errno_text(errno != 0 ? errno : EIO));
  }
  // release hands the stream to fclose so that the deleter does not close it a second time; fclose
  // also flushes buffered bytes, so a full disk may show up only here.
  if (std::fclose(file.release()) != 0) return std::unexpected(errno_text(errno != 0 ? errno : EIO));
  return {};
}

}  // namespace calvex::setup_installer
