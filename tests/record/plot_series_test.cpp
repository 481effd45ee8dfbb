// The plot's series in bounded memory: a short series is kept whole, a long
// one keeps its extremes, and its footprint does not grow with the run.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "record/recorders.h"

namespace tablife {
namespace {

// A population that wanders as an ash does: near 2,000, never twice the same
// for long.
int64_t Wander(int64_t generation) {
  return 2000 + (generation * 7919 % 1009) - (generation / 1000 % 500);
}

TEST(PlotSeries, AShortSeriesIsKeptWhole) {
  for (const int64_t every : {1, 2, 10, 997}) {
    SCOPED_TRACE(every);
    PlotSeries series;
    std::vector<Sample> samples;
    for (int64_t g = 0; samples.size() < PlotSeries::MaxColumns / 2; g += every) {
      samples.push_back({g, Wander(g)});
      series.Add(samples.back());
    }
    EXPECT_EQ(series.Points(), samples);
  }
}

TEST(PlotSeries, ThreeMillionSamplesKeepABoundedFootprintAndTheirExtremes) {
  constexpr int64_t Count = 3'000'000;
  const Sample spike{1'234'567, 1'000'000}, dip{2'500'001, 0}, last{Count - 1, Wander(Count - 1)};
  const size_t heapBefore = mallinfo2().uordblks;
  PlotSeries series;
  for (int64_t g = 0; g < Count; ++g) {
    series.Add(g == spike.generation ? spike : g == dip.generation ? dip : Sample{g, Wander(g)});
  }
  const size_t heapAfter = mallinfo2().uordblks;
  EXPECT_EQ(series.Samples(), Count);
  // The columns alone: some hundred kilobytes, not 16 bytes a sample.
  EXPECT_LT(heapAfter - std::min(heapAfter, heapBefore), size_t(1) << 20);

  const std::vector<Sample> points = series.Points();
  EXPECT_LE(points.size(), 4 * PlotSeries::MaxColumns);
  EXPECT_GE(points.size(), PlotSeries::MaxColumns / 2);
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                             [](const Sample& a, const Sample& b) { return a.generation < b.generation; }));
  EXPECT_EQ(points.front(), (Sample{0, Wander(0)}));
  EXPECT_EQ(points.back(), last);
  EXPECT_NE(std::find(points.begin(), points.end(), spike), points.end()) << "the spike is lost";
  EXPECT_NE(std::find(points.begin(), points.end(), dip), points.end()) << "the dip is lost";

  // Every stretch of a tenth of a pixel column's generations (300 of them,
  // the plot being 830 pixels wide) keeps its own highest and lowest sample
  // among the points of the columns around it.
  const int64_t stretch = Count / 8300;
  for (int64_t from = 0; from + stretch <= Count; from += stretch * 97) {
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (int64_t g = from; g < from + stretch; ++g) {
      const int64_t p = g == spike.generation ? spike.population : g == dip.generation ? dip.population : Wander(g);
      low = std::min(low, p);
      high = std::max(high, p);
    }
    int64_t keptLow = INT64_MAX, keptHigh = INT64_MIN;
    for (const Sample& s : points) {
      if (s.generation >= from - 2 * stretch * 10 && s.generation < from + stretch + 2 * stretch * 10) {
        keptLow = std::min(keptLow, s.population);
        keptHigh = std::max(keptHigh, s.population);
      }
    }
    EXPECT_LE(keptLow, low) << "from generation " << from;
    EXPECT_GE(keptHigh, high) << "from generation " << from;
  }

  // And it is drawn in a picture of some size, not of the run's.
  std::string picture, error;
  ASSERT_TRUE(EncodePlot(series, PlotFormat::Svg, &picture, &error)) << error;
  EXPECT_LT(picture.size(), size_t(2) << 20);
  ASSERT_TRUE(EncodePlot(series, PlotFormat::Png, &picture, &error)) << error;
  EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(PopulationCsv, KeepsEveryRow) {
  PopulationCsv csv;
  csv.Add({0, 5});
  csv.Add({100, 1234567890123});
  EXPECT_EQ(csv.Text(), "generation,population\n0,5\n100,1234567890123\n");
}

}  // namespace
}  // namespace tablife
