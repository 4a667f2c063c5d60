#include "shell/gtk/frame_downloads.hpp"

#include <gtest/gtest.h>

namespace calvex::shell::gtk {
namespace {

TEST(FrameDownloads, OnlyFrameSrcGainsBlobAndData) {
  struct Case {
    const char* policy;
    const char* served;
  };
  const Case cases[] = {
      // The application page's own policy: only frame-src changes.
      {"default-src 'self'; img-src 'self' data: blob:; frame-src http: https:; worker-src 'self' blob:",
       "default-src 'self'; img-src 'self' data: blob:; frame-src http: https: blob: data:; worker-src 'self' blob:"},
      {"frame-src https:", "frame-src https: blob: data:"},
      {"frame-src https: ; img-src *", "frame-src https: blob: data: ; img-src *"},
      {"FRAME-SRC https: DATA:", "FRAME-SRC https: DATA: blob:"},
      {"frame-src blob: data: https:", "frame-src blob: data: https:"},
      // Only the directive in force; a later duplicate is ignored by the engine.
      {"frame-src https:; frame-src http:", "frame-src https: blob: data:; frame-src http:"},
      // Nothing framed stays nothing framed; other directives and names that
      // merely start alike are not touched.
      {"frame-src 'none'", "frame-src 'none'"},
      {"default-src 'self'", "default-src 'self'"},
      {"frame-srcx https:; child-src https:", "frame-srcx https:; child-src https:"},
      {"", ""},
      {"default-src 'self';", "default-src 'self';"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admit_frame_downloads(c.policy), c.served) << c.policy;
  }
}

}  // namespace
}  // namespace calvex::shell::gtk
