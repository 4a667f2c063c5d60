#include "shell/plugins/fs/lines.hpp"

namespace calvex::shell {

std::expected<std::uint64_t, std::string> LineReaders::open(const std::filesystem::path& path) {
  auto reader = std::make_shared<Reader>();
  reader->stream.open(path, std::ios::binary);
  if (!reader->stream) return std::unexpected("failed to open file at path: " + path.string());
  std::lock_guard lock(mutex_);
  if (readers_.size() >= max_open_) return std::unexpected(std::string("too many open line readers"));
  const auto rid = next_id_++;
  readers_.emplace(rid, std::move(reader));
  return rid;
}

std::expected<std::optional<std::string>, std::string> LineReaders::next(std::uint64_t rid) {
  std::shared_ptr<Reader> reader;
  {
    std::lock_guard lock(mutex_);
    const auto found = readers_.find(rid);
    if (found == readers_.end()) return std::unexpected(std::string("invalid resource id"));
    reader = found->second;
  }
  auto close = [&] {
    std::lock_guard lock(mutex_);
    readers_.erase(rid);
  };

  std::lock_guard read_lock(reader->mutex);
  std::streambuf& buffer = *reader->stream.rdbuf();
  std::string line;
  bool any = false;
  for (int c = buffer.sbumpc(); c != std::char_traits<char>::eof(); c = buffer.sbumpc()) {
    any = true;
    if (c == '\n') break;
    if (line.size() == max_line_) {
      close();
      return std::unexpected("line longer than " + std::to_string(max_line_) + " bytes");
    }
    line.push_back(static_cast<char>(c));
  }
  if (!any) {
    close();
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace calvex::shell
