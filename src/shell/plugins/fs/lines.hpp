#pragma once
// Open line readers of `read_text_file_lines`, by id, until their last line
// was read. Any thread. Bounded like every table a page can fill.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace calvex::shell {

class LineReaders {
 public:
  explicit LineReaders(std::size_t max_open = 64, std::size_t max_line = 16u << 20)
      : max_open_(max_open), max_line_(max_line) {}

  // Opens the file; the error is the reason, or the table being full.
  std::expected<std::uint64_t, std::string> open(const std::filesystem::path& path);

  // The next line without its line break ("\n" or "\r\n"); nullopt at the
  // end, which closes the reader. An unknown id, or a line longer than the
  // limit (which closes the reader too), is an error.
  std::expected<std::optional<std::string>, std::string> next(std::uint64_t rid);

 private:
  struct Reader {
    std::mutex mutex;  // one line at a time per file
    std::ifstream stream;
  };

  std::mutex mutex_;
  const std::size_t max_open_;
  const std::size_t max_line_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Reader>> readers_;
};

}  // namespace calvex::shell
