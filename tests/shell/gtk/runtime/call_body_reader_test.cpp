// A page call's body read from its stream: whole, in order, never past the
// limit; what is already there is answered in the same turn of the loop, the
// rest a chunk per turn (also from a stream that cannot be polled).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/posix_support.hpp"
#include "shell/gtk/runtime/call_body_reader.hpp"

namespace calvex::shell::gtk {
namespace {

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
  return bytes;
}

struct Outcome {
  std::optional<std::vector<std::uint8_t>> body;
  bool too_large = false;
  int ends = 0;
  bool before_return = false;  // an end was called before read_body_stream returned
};

Outcome read(GObjectPtr<GInputStream> stream, gsize limit) {
  Outcome outcome;
  bool returned = false;
  read_body_stream(GObjectPtr<GObject>::retain(G_OBJECT(stream.get())), stream, limit,
                   {.complete =
                        [&](BodyPieces body) {
                          outcome.body.emplace(body.join());
                          outcome.before_return = !returned;
                          ++outcome.ends;
                        },
                    .too_large =
                        [&] {
                          outcome.too_large = true;
                          outcome.before_return = !returned;
                          ++outcome.ends;
                        }});
  returned = true;
  while (outcome.ends == 0) g_main_context_iteration(nullptr, TRUE);
  // Nothing more may arrive after an end.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return outcome;
}

GObjectPtr<GInputStream> memory_stream(const std::vector<std::uint8_t>& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);
  return stream;
}

// A local file's stream cannot be polled: every chunk is an asynchronous read.
class FileStream {
 public:
  explicit FileStream(const std::vector<std::uint8_t>& bytes) {
    platform::testing::write_text(path_, std::string(bytes.begin(), bytes.end()));
  }
  GObjectPtr<GInputStream> open() const {
    GFile* file = g_file_new_for_path(path_.c_str());
    auto stream =
        GObjectPtr<GInputStream>::adopt(G_INPUT_STREAM(g_file_read(file, nullptr, nullptr)));
    g_object_unref(file);
    return stream;
  }

 private:
  platform::testing::ScratchFolder folder_;
  std::filesystem::path path_ = folder_.path() / "body";
};

TEST(CallBodyReader, BodiesArriveWholeFromEitherKindOfStream) {
  constexpr gsize limit = 8 * 1024 * 1024;
  const std::size_t sizes[] = {0,
                               17,
                               body_chunk_bytes - 1,
                               body_chunk_bytes,
                               body_chunk_bytes + 1,
                               3 * 1024 * 1024 + 5};
  for (const std::size_t size : sizes) {
    const auto bytes = pattern(size);
    const auto from_memory = read(memory_stream(bytes), limit);
    ASSERT_TRUE(from_memory.body) << size;
    EXPECT_EQ(*from_memory.body, bytes) << size;
    EXPECT_EQ(from_memory.ends, 1) << size;
    // What the stream already holds, up to one chunk, is answered at once.
    EXPECT_EQ(from_memory.before_return, size < body_chunk_bytes) << size;

    const FileStream file(bytes);
    const auto from_file = read(file.open(), limit);
    ASSERT_TRUE(from_file.body) << size;
    EXPECT_EQ(*from_file.body, bytes) << size;
    EXPECT_EQ(from_file.ends, 1) << size;
    EXPECT_FALSE(from_file.before_return) << size;
  }
}

TEST(CallBodyReader, ReadingStopsAtTheLimit) {
  struct Case {
    std::size_t size;
    gsize limit;
    bool too_large;
  };
  const Case cases[] = {
      {1000, 1000, false},
      {1001, 1000, true},
      {body_chunk_bytes * 3, body_chunk_bytes * 2, true},  // found in a later turn
      {body_chunk_bytes * 2, body_chunk_bytes * 2, false},
  };
  for (const auto& c : cases) {
    const auto bytes = pattern(c.size);
    const FileStream file(bytes);
    for (auto stream : {memory_stream(bytes), file.open()}) {
      const auto outcome = read(stream, c.limit);
      EXPECT_EQ(outcome.too_large, c.too_large) << c.size << " / " << c.limit;
      EXPECT_EQ(outcome.body.has_value(), !c.too_large) << c.size << " / " << c.limit;
      EXPECT_EQ(outcome.ends, 1) << c.size << " / " << c.limit;
    }
  }
}

}  // namespace
}  // namespace calvex::shell::gtk
