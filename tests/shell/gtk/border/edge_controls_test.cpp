// The report of the page's controls at the window's edges comes from script
// that runs beside the page's own: whatever arrives is bounded and checked
// before the resize band opens anything for it.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/border/edge_controls.hpp"

namespace calvex::shell::gtk {
namespace {

using Rects = std::vector<std::vector<int>>;  // x, y, width, height

std::optional<Rects> parsed(std::string_view report, double zoom = 1) {
  auto controls = parse_edge_controls(report, zoom);
  if (!controls) return std::nullopt;
  Rects rects;
  for (const auto& r : *controls) rects.push_back({r.x, r.y, r.width, r.height});
  return rects;
}

std::string many(std::size_t count) {
  std::string report = "[";
  for (std::size_t i = 0; i < count; ++i) report += (i ? "," : "") + std::string("[0,0,44,32]");
  return report + "]";
}

TEST(EdgeControls, ReportsBecomeWindowRectanglesRoundedOutwards) {
  const struct {
    std::string report;
    double zoom;
    Rects expected;
  } cases[] = {
      {"[]", 1, {}},
      {"[[1396,0,1440,32]]", 1, {{1396, 0, 44, 32}}},
      {"[[1395.5,0.25,1440,31.2]]", 1, {{1395, 0, 45, 32}}},
      {"[[10,-3,20,4]]", 1, {{10, -3, 10, 7}}},
      {"[[698,0,720,16]]", 2, {{1396, 0, 44, 32}}},
      {"[[0,0,0,0]]", 1, {{0, 0, 0, 0}}},
      {many(max_edge_controls), 1, Rects(max_edge_controls, {0, 0, 44, 32})},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.report, c.zoom), c.expected) << c.report;
}

TEST(EdgeControls, AnythingButTheExpectedFormIsDropped) {
  const std::string refused[] = {
      "",
      "not json",
      "{}",
      "[[1,2,3]]",
      "[[1,2,3,4,5]]",
      "[[1,2,\"3\",4]]",
      "[[1,2,3,null]]",
      "[{\"left\":1}]",
      "[[5,0,4,10]]",               // right before left
      "[[0,5,10,4]]",               // bottom above top
      "[[0,0,1e7,10]]",             // beyond any screen
      "[[-1e300,0,10,10]]",
      many(max_edge_controls + 1),  // more than the page can show at its edges
      "[" + std::string(20000, ' ') + "]",
  };
  for (const auto& report : refused) EXPECT_EQ(parsed(report), std::nullopt) << report.substr(0, 60);
  for (double zoom : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(parsed("[[1,2,3,4]]", zoom), std::nullopt) << zoom;
  }
}

}  // namespace
}  // namespace calvex::shell::gtk
