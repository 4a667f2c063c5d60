/*
 * Keeps open line readers keyed by id, each owned by a web view label. open registers a file under
 * the table lock, next reads one line through the reader's own buffer, and release drops all of an
 * owner's readers. next holds a shared_ptr, so a reader released mid-read survives until that read
 * ends.
 */
#include "shell/plugins/fs/lines.hpp"

#include "shell/ipc/invocation.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace calvex::shell {

std::expected<std::uint64_t, std::string> LineReaders::open(std::string owner,
                                                           platform::posix::UniqueFd file,
                                                           const std::function<bool()>& page_lasts) {
  auto reader = std::make_shared<Reader>();
  reader->owner = std::move(owner);
  reader->file = std::move(file);
  std::lock_guard lock(mutex_);
  if (page_lasts && !page_lasts()) return std::unexpected(std::string(page_gone_text));
  if (readers_.size() >= max_open_) return std::unexpected(std::string("too many open line readers"));
  // Ids come from a counter that only increments, so a closed reader's id is not handed out again.
  const auto rid = next_id_++;
  readers_.emplace(rid, std::move(reader));
  return rid;
}

void LineReaders::release(std::string_view owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(readers_, [&](const auto& entry) { return entry.second->owner == owner; });
}

std::expected<std::optional<std::string>, std::string> LineReaders::next(std::string_view owner,
                                                                         std::uint64_t rid) {
  std::shared_ptr<Reader> reader;
  {
    std::lock_guard lock(mutex_);
    const auto found = readers_.find(rid);
    // An id that belongs to another owner is reported like an unknown one.
    if (found == readers_.end() || found->second->owner != owner) {
      return std::unexpected(std::string("invalid resource id"));
    }
    reader = found->second;
  }
  auto close = [&] {
    std::lock_guard lock(mutex_);
    readers_.erase(rid);
  };

  // The table lock is already released here, so a slow read blocks only further next calls on this
  // reader.
  std::lock_guard read_lock(reader->mutex);
  Reader& r = *reader;
  std::string line;
  bool any = false;
  for (;;) {
    if (r.begin == r.end) {
      const ssize_t got = ::read(r.file.get(), r.buffer.data(), r.buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const std::string reason = std::generic_category().message(errno);
        close();
        return std::unexpected("failed to read line: " + reason);
      }
      // End of file ends the line, so a final line without a newline is still returned.
      if (got == 0) break;
      r.begin = 0;
      r.end = static_cast<std::size_t>(got);
    }
    any = true;
    const char c = r.buffer[r.begin++];
    if (c == '\n') break;
    // The limit is checked before appending, so a line of exactly max_line_ bytes passes and one
    // more byte fails.
    if (line.size() == max_line_) {
      close();
      return std::unexpected("line longer than " + std::to_string(max_line_) + " bytes");
    }
    line.push_back(c);
  }
  if (!any) {
    close();
    return std::nullopt;
  }
  // Only one trailing \r is removed: "a\r\r\n" gives "a\r".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace calvex::shell
