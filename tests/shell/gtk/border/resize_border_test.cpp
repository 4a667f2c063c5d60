// Which edge a press on a frameless window's border resizes: the band along
// each side, the corners reaching further along both of their edges, nothing
// inside the window or off it.
#include <gtest/gtest.h>

#include <optional>

#include "shell/gtk/border/resize_border.hpp"

namespace calvex::shell::gtk {
namespace {

TEST(ResizeBorder, PointsOfTheBorderResizeTheirEdgeOrCorner) {
  constexpr int w = 1440, h = 900;
  constexpr int in = resize_band - 1;    // last pixel of the band
  constexpr int out = resize_band;       // first pixel inside it
  constexpr int far = resize_corner;     // first pixel past a corner's reach
  using E = std::optional<GdkWindowEdge>;
  struct Case {
    double x, y;
    E edge;
  };
  const Case cases[] = {
      {0, 0, GDK_WINDOW_EDGE_NORTH_WEST},
      {w - 1, 0, GDK_WINDOW_EDGE_NORTH_EAST},
      {0, h - 1, GDK_WINDOW_EDGE_SOUTH_WEST},
      {w - 1, h - 1, GDK_WINDOW_EDGE_SOUTH_EAST},
      {700, 0, GDK_WINDOW_EDGE_NORTH},
      {700, in, GDK_WINDOW_EDGE_NORTH},
      {700, h - 1 - in, GDK_WINDOW_EDGE_SOUTH},
      {in, 450, GDK_WINDOW_EDGE_WEST},
      {w - 1 - in, 450, GDK_WINDOW_EDGE_EAST},
      {w - 0.5, 450.7, GDK_WINDOW_EDGE_EAST},
      // a corner reaches along both of its edges, but no deeper than the band
      {far - 1, 0, GDK_WINDOW_EDGE_NORTH_WEST},
      {far, 0, GDK_WINDOW_EDGE_NORTH},
      {0, far - 1, GDK_WINDOW_EDGE_NORTH_WEST},
      {0, far, GDK_WINDOW_EDGE_WEST},
      {w - far, h - 1, GDK_WINDOW_EDGE_SOUTH_EAST},
      {w - 1 - far, h - 1, GDK_WINDOW_EDGE_SOUTH},
      {w - 1, h - far, GDK_WINDOW_EDGE_SOUTH_EAST},
      {w - 1, h - 1 - far, GDK_WINDOW_EDGE_EAST},
      {far - 1, out, std::nullopt},
      // inside the band, and off the window
      {out, out, std::nullopt},
      {700, 450, std::nullopt},
      {w - 1 - out, h - 1 - out, std::nullopt},
      {-1, 450, std::nullopt},
      {700, -0.5, std::nullopt},
      {w, 450, std::nullopt},
      {700, h, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resize_edge_at(c.x, c.y, w, h), c.edge) << "at " << c.x << ", " << c.y;
  }
}

TEST(ResizeBorder, AWindowWithoutAnySizeHasNoBorder) {
  EXPECT_EQ(resize_edge_at(0, 0, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace calvex::shell::gtk
