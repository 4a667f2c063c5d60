// Whether the machine can draw with hardware GL, read from its render nodes:
// a wrong "yes" leaves the engine in the software rasteriser, a wrong "no"
// costs a real GPU its compositing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/runtime/drawing_path.hpp"

namespace calvex::shell::gtk {
namespace {

namespace fs = std::filesystem;

// Makes a fresh, uniquely named folder under the system temp directory to stand for the device
// folder, and removes it with everything in it when the object ends.
class TempDri {
 public:
  TempDri() {
    std::string name = (fs::temp_directory_path() / "calvex-dri-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the buffer itself, which is why the buffer is a
    // writable std::string.
    root_ = ::mkdtemp(name.data());
  }
  ~TempDri() {
    // The error_code overload swallows removal errors, so the destructor does not throw.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Copying is deleted so that two objects never remove the same folder.
  TempDri(const TempDri&) = delete;
  TempDri& operator=(const TempDri&) = delete;
  const fs::path& path() const { return root_; }

 private:
  fs::path root_;
};

TEST(DrawingPath, RenderNodesAreFoundOnlyWhenOneOpens) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool render_node;
  };
  // A folder carrying a render-node name cannot be opened as a device, so the name alone is not
  // enough; a name that only starts like one does not count at all.
  const Case cases[] = {
      {"no device folder entries", {}, {}, false},
      {"a primary node only (no render node)", {"card0"}, {}, false},
      {"a render node", {"card0", "renderD128"}, {}, true},
      {"a second render node", {"renderD129"}, {}, true},
      {"a render-node name that cannot be opened", {}, {"renderD128"}, false},
      {"a look-alike name", {"render"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDri dri;
    // Each listed file is created empty: the temporary stream writes nothing and closes at the end
    // of the statement.
    for (const auto& f : c.files) std::ofstream(dri.path() / f) << "";
    for (const auto& d : c.folders) fs::create_directory(dri.path() / d);
    EXPECT_EQ(has_render_node(dri.path()), c.render_node);
  }
}

TEST(DrawingPath, AMissingDeviceFolderMeansNoRenderNode) {
  TempDri dri;
  // A folder that does not exist gives false, not an error.
  EXPECT_FALSE(has_render_node(dri.path() / "absent"));
}

// The variable the engine reads; each case restores what it found.
class DrawingSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value found before the test is kept so that TearDown can put it back, and every case
    // starts from an unset variable.
    if (const char* v = std::getenv(name)) saved_ = v;
    ::unsetenv(name);
  }
  void TearDown() override {
    // Overwrite is 1 so the saved value replaces whatever the case set.
    if (saved_) ::setenv(name, saved_->c_str(), 1);
    else ::unsetenv(name);
  }
  static constexpr const char* name = "WEBKIT_DISABLE_DMABUF_RENDERER";
  std::optional<std::string> saved_;
};

TEST_F(DrawingSwitch, SharedMemoryOnlyWithoutARenderNodeAndNeverOverTheUsersChoice) {
  struct Case {
    const char* what;
    bool render_node;
    const char* user;  // the variable as the user set it, or nullptr
    const char* after;
  };
  // choose_drawing_path writes 1 only when no render node is found and the variable is unset. A
  // value the user set, even 0, is left as it is, and with a GPU an unset variable stays unset.
  const Case cases[] = {
      {"no GPU: shared memory", false, nullptr, "1"},
      {"a GPU: the engine's default", true, nullptr, nullptr},
      {"no GPU, the user asked for the default", false, "0", "0"},
      {"a GPU, the user asked for shared memory", true, "1", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDri dri;
    if (c.render_node) std::ofstream(dri.path() / "renderD128") << "";
    if (c.user) ::setenv(name, c.user, 1);
    else ::unsetenv(name);
    choose_drawing_path(dri.path());
    const char* after = std::getenv(name);
    // A nullptr in after means the variable must still be unset.
    if (c.after) {
      ASSERT_NE(after, nullptr);
      EXPECT_STREQ(after, c.after);
    } else {
      EXPECT_EQ(after, nullptr);
    }
  }
}

// Both switches the engine reads for drawing without layers; each case restores them.
class LayerSwitches : public ::testing::Test {
 protected:
  // Both variables are saved and unset before each case, in the same way as in DrawingSwitch.
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      if (const char* v = std::getenv(names[i])) saved_[i] = v;
      ::unsetenv(names[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      if (saved_[i]) ::setenv(names[i], saved_[i]->c_str(), 1);
      else ::unsetenv(names[i]);
    }
  }
  // The first name is the variable DrawingSwitch guards, so both fixtures restore it.
  static constexpr const char* names[2] = {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"};
  std::optional<std::string> saved_[2];
};

TEST_F(LayerSwitches, WithoutLayersWhenEitherSwitchIsOnAsTheEngineReadsIt) {
  struct Case {
    const char* shared_memory;  // nullptr: unset
    const char* no_compositing;
    bool without_layers;
  };
  // An empty value counts as on, just like 1; only 0 or an unset variable counts as off, and one
  // switch being on is enough.
  const Case cases[] = {
      {nullptr, nullptr, false}, {"1", nullptr, true}, {"0", nullptr, false}, {"", nullptr, true},
      {nullptr, "1", true},      {"0", "1", true},     {"0", "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shared_memory ? c.shared_memory : "-") + " / " +
                 (c.no_compositing ? c.no_compositing : "-"));
    const char* values[2] = {c.shared_memory, c.no_compositing};
    for (int i = 0; i < 2; ++i) {
      // Both variables are set or unset afresh in each case, so nothing carries over from the case
      // before.
      if (values[i]) ::setenv(names[i], values[i], 1);
      else ::unsetenv(names[i]);
    }
    EXPECT_EQ(draws_without_layers(), c.without_layers);
  }
}

}  // namespace
}  // namespace calvex::shell::gtk
