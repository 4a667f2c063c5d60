// Opening exactly what the scope check judged: a link swapped in after the
// check, anywhere on the path, is not followed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/posix_support.hpp"
#include "shell/plugins/fs/scoped_open.hpp"

namespace calvex::shell {
namespace {

namespace fs = std::filesystem;
using Kind = OpenRefusal::Kind;

std::string content_of(int fd) {
  std::string text(64, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

class ScopedOpen : public ::testing::Test {
 protected:
  ScopedOpen() {
    inside = root / "app";
    fs::create_directories(inside / "sub");
    fs::create_directories(root / "outside");
    std::ofstream(inside / "sub/file.txt") << "inside";
    std::ofstream(root / "outside/file.txt") << "secret";
    auto made = PathScope::from({"$APPDATA", "$APPDATA/**"}, {}, [this](std::string_view name) {
      return name == "APPDATA" ? std::optional(inside) : std::nullopt;
    });
    scope.emplace(std::move(*made));
  }
  fs::path checked(const fs::path& path) {
    auto real = scope->check(path);
    EXPECT_TRUE(real) << path;
    return real.value_or(fs::path());
  }

  platform::testing::ScratchFolder scratch;
  const fs::path root = scratch.path();
  fs::path inside;
  std::optional<PathScope> scope;
};

TEST_F(ScopedOpen, OpensTheCheckedFile) {
  auto file = open_checked(*scope, checked(inside / "sub/file.txt"), O_RDONLY);
  ASSERT_TRUE(file);
  EXPECT_EQ(content_of(file->get()), "inside");
  auto missing = open_checked(*scope, checked(inside / "sub/none"), O_RDONLY);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::failed);
  EXPECT_EQ(missing.error().error, std::errc::no_such_file_or_directory);
}

TEST_F(ScopedOpen, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  // In the last component.
  const fs::path file = checked(inside / "sub/file.txt");
  fs::remove(inside / "sub/file.txt");
  fs::create_symlink(root / "outside/file.txt", inside / "sub/file.txt");
  for (const int flags : {O_RDONLY, O_PATH}) {
    auto opened = open_checked(*scope, file, flags);
    ASSERT_FALSE(opened) << flags;
    EXPECT_EQ(opened.error().kind, Kind::forbidden);
  }

  // In a folder on the way.
  std::ofstream(inside / "sub/other.txt") << "inside";
  const fs::path other = checked(inside / "sub/other.txt");
  const fs::path folder = checked(inside / "sub/new");
  std::ofstream(root / "outside/other.txt") << "secret";
  fs::rename(inside / "sub", root / "moved");
  fs::create_symlink(root / "outside", inside / "sub");
  auto opened = open_checked(*scope, other, O_RDONLY);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, Kind::forbidden);

  // A folder to create whose parent became a link: nothing is made outside.
  EXPECT_FALSE(make_folder_checked(*scope, folder, true));
  EXPECT_FALSE(fs::exists(root / "outside/new"));
}

TEST_F(ScopedOpen, AFolderMovedOutOfTheScopeIsSeenAfterTheOpen) {
  // A folder opened inside and then moved out: the place the kernel reports
  // for the descriptor is what the second check judges.
  UniqueFd folder(::open((inside / "sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  EXPECT_EQ(opened_path(folder.get()), inside / "sub");
  fs::rename(inside / "sub", root / "outside/sub");
  EXPECT_EQ(opened_path(folder.get()), root / "outside/sub");
  EXPECT_FALSE(scope->is_allowed(*opened_path(folder.get())));
}

// A thread keeps swapping the checked name between the real file and a link
// out of the scope; no open ever reads what lies outside.
TEST_F(ScopedOpen, RacingSwapsNeverReachOutside) {
  const fs::path name = inside / "sub/file.txt";
  const fs::path real = checked(name);
  fs::create_symlink(root / "outside/file.txt", inside / "sub/link");
  fs::create_hard_link(name, inside / "sub/kept");  // the real file, to swap back in
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    for (int i = 1; !stop; ++i) {
      std::error_code ec;
      if (i % 2) {
        fs::create_symlink(root / "outside/file.txt", inside / "sub/swap", ec);
      } else {
        fs::create_hard_link(inside / "sub/kept", inside / "sub/swap", ec);
      }
      fs::rename(inside / "sub/swap", name, ec);
      fs::remove(inside / "sub/swap", ec);  // left when it was the same file already
    }
  });
  int read_inside = 0, refused = 0;
  for (int i = 0; i < 4000; ++i) {
    auto file = open_checked(*scope, real, O_RDONLY);
    if (!file) {
      ++refused;
      continue;
    }
    const auto text = content_of(file->get());
    EXPECT_NE(text, "secret");
    if (text == "inside") ++read_inside;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(read_inside + refused, 0);
}

TEST_F(ScopedOpen, MakesFoldersOnlyInside) {
  EXPECT_TRUE(make_folder_checked(*scope, checked(inside / "a/b/c"), true));
  EXPECT_TRUE(fs::is_directory(inside / "a/b/c"));
  EXPECT_TRUE(make_folder_checked(*scope, checked(inside / "a/b/c"), true));  // already there
  auto again = make_folder_checked(*scope, checked(inside / "a/b/c"), false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().error, std::errc::file_exists);
  auto deep = make_folder_checked(*scope, checked(inside / "x/y"), false);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().error, std::errc::no_such_file_or_directory);
  auto on_file = make_folder_checked(*scope, checked(inside / "sub/file.txt"), true);
  ASSERT_FALSE(on_file);
  EXPECT_EQ(on_file.error().error, std::errc::file_exists);
}

}  // namespace
}  // namespace calvex::shell
