#pragma once
// Open line readers of `read_text_file_lines`, by id, until their last line
// was read. Any thread. Bounded like every table a page can fill; each reader
// belongs to the web view whose page opened it: only that page reaches it,
// and it goes when that page goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/unique_fd.hpp"

namespace calvex::shell {

class LineReaders {
 public:
  explicit LineReaders(std::size_t max_open = 64, std::size_t max_line = 16u << 20)
      : max_open_(max_open), max_line_(max_line) {}

  // Takes an opened file for the page of `owner`; the error is the table being
  // full, or the page having gone (`page_lasts` false, asked under the lock
  // that release takes, so a reader is never left to a page after it went).
  std::expected<std::uint64_t, std::string> open(std::string owner, platform::posix::UniqueFd file,
                                                 const std::function<bool()>& page_lasts = {});

  // The next line without its line break ("\n" or "\r\n"); nullopt at the
  // end, which closes the reader. An unknown id, a read error or a line longer
  // than the limit (which close the reader too) is an error.
  std::expected<std::optional<std::string>, std::string> next(std::string_view owner, std::uint64_t rid);

  // The page of `owner` went away: its readers close (one being read closes
  // when that read is done).
  void release(std::string_view owner);

 private:
  struct Reader {
    std::string owner;
    std::mutex mutex;  // one line at a time per file
    platform::posix::UniqueFd file;
    std::array<char, 64 * 1024> buffer;
    std::size_t begin = 0, end = 0;
  };

  std::mutex mutex_;
  const std::size_t max_open_;
  const std::size_t max_line_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Reader>> readers_;
};

}  // namespace calvex::shell
