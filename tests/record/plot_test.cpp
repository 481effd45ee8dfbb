// The plot's population axis, linear and log, read back from the SVG's
// series path, and its title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "record/recorders.h"

namespace tablife {
namespace {

// The y of every point of the series line: the path Cairo writes in the
// series' blue.
std::vector<double> SeriesYs(const std::string& svg) {
  const size_t blue = svg.find("stroke:rgb(10%,30%,75%)");
  EXPECT_NE(blue, std::string::npos);
  if (blue == std::string::npos) return {};
  const size_t d = svg.find("d=\"", blue) + 3;
  std::istringstream path(svg.substr(d, svg.find('"', d) - d));
  std::vector<double> ys;
  std::string op;
  double x = 0, y = 0;
  while (path >> op >> x >> y) ys.push_back(y);
  return ys;
}

std::string Svg(const std::vector<int64_t>& populations, PlotScale scale) {
  PlotSeries series;
  // Generations 0, 1, 4, 9, ...: no three points on one straight line, which
  // the path would draw as one segment.
  for (size_t i = 0; i < populations.size(); ++i) series.Add({int64_t(i * i), populations[i]});
  std::string svg, error;
  EXPECT_TRUE(EncodePlot(series, PlotFormat::Svg, &svg, &error, {scale, "", ""})) << error;
  return svg;
}

// On a log axis each decade takes the same height; 0 has a line of its own
// under the lowest decade; a series of zeros alone still draws. On a linear
// axis the steps are even in the population itself.
TEST(Plot, TheLogAxisGivesEachDecadeTheSameHeightAndZeroALineBelow) {
  struct Case {
    std::vector<int64_t> populations;
    PlotScale scale;
  };
  for (const Case& c : {Case{{1, 10, 100, 1000, 10000}, PlotScale::Log}, Case{{0, 3, 30, 300, 0}, PlotScale::Log},
                        Case{{0, 0}, PlotScale::Log}, Case{{0, 1000, 2000, 3000}, PlotScale::Linear}}) {
    SCOPED_TRACE(testing::PrintToString(c.populations));
    const std::vector<double> ys = SeriesYs(Svg(c.populations, c.scale));
    ASSERT_EQ(ys.size(), c.populations.size());
    const bool log = c.scale == PlotScale::Log;
    const double bottom = *std::max_element(ys.begin(), ys.end());
    std::vector<double> steps;  // between neighbours above 0 (on a log axis), as populations grow evenly
    for (size_t i = 0; i < ys.size(); ++i) {
      if (log && c.populations[i] == 0) {
        EXPECT_DOUBLE_EQ(ys[i], bottom);
      } else if (log && std::count(c.populations.begin(), c.populations.end(), 0)) {
        EXPECT_LT(ys[i], bottom - 20);  // well above the 0 line
      }
      const bool counted = !log || c.populations[i] > 0;
      if (counted && i + 1 < ys.size() && c.populations[i + 1] > c.populations[i]) steps.push_back(ys[i] - ys[i + 1]);
    }
    for (const double step : steps) EXPECT_NEAR(step, steps.front(), 0.01);
  }
}

TEST(Plot, TheTitleNamesThePatternAndTheRuleAndTheSvgCarriesItAsText) {
  struct Case {
    PlotLook look;
    std::string title;
  };
  for (const Case& c : {Case{{}, "Population over generations"},
                        Case{{PlotScale::Linear, "glider.rle", "B3/S23"}, "Population of glider.rle under B3/S23"},
                        Case{{PlotScale::Log, "a<b>&c.rle", ""}, "Population of a<b>&c.rle"},
                        Case{{PlotScale::Linear, "", "life.txt"}, "Population under life.txt"}}) {
    EXPECT_EQ(PlotTitle(c.look), c.title);
    PlotSeries series;
    series.Add({0, 5});
    std::string svg, error;
    ASSERT_TRUE(EncodePlot(series, PlotFormat::Svg, &svg, &error, c.look)) << error;
    std::string escaped;
    for (const char ch : c.title) escaped += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : ch == '&' ? "&amp;" : std::string(1, ch);
    EXPECT_NE(svg.find("<title>" + escaped + "</title>"), std::string::npos) << svg.substr(0, 400);
  }
}

}  // namespace
}  // namespace tablife
