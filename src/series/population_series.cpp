/*
 * Collects population samples in two ways: as CSV text that grows by a line a sample, or as a
 * bounded row of columns for a plot. Each column covers an equal span of generations and keeps
 * four samples; when a sample lies too far out, neighbouring columns merge and the span doubles.
 * The kept samples are read back in order of generation.
 */
#include "series/population_series.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "io/file_name.h"

namespace tablife {

PopulationCsv::PopulationCsv() : text_("generation,population\n") {}

void PopulationCsv::Add(const Sample& sample) {
  // Two 64-bit numbers take at most 20 characters each, so with comma, newline and terminator 43
  // bytes suffice and n is the full length.
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%" PRId64 ",%" PRId64 "\n", sample.generation, sample.population);
  text_.append(line, size_t(n));
}

bool PlotFormatOf(const std::string& path, PlotFormat* format) {
  if (HasExtension(path, ".png")) {
    *format = PlotFormat::Png;
  } else if (HasExtension(path, ".svg")) {
    *format = PlotFormat::Svg;
  } else {
    return false;
  }
  return true;
}

// Twice the pixel columns between the axes: the series covers at least half
// the columns (else it would not have coarsened), so a column is at most one
// pixel wide whatever the last generation.
const size_t PlotSeries::MaxColumns = 2 * size_t(PlotWidth - PlotLeft - PlotRight);

void PlotSeries::Column::Take(const Sample& s) {
  if (!used) {
    first = last = lowest = highest = s;
    used = true;
    return;
  }
  // On equal generations the later arrival becomes last, while on equal populations the earlier
  // one stays lowest or highest.
  if (s.generation < first.generation) first = s;
  if (s.generation >= last.generation) last = s;
  if (s.population < lowest.population) lowest = s;
  if (s.population > highest.population) highest = s;
}

void PlotSeries::Coarsen() {
  for (size_t i = 0; i < columns_.size(); i += 2) {
    // A copy, since the result overwrites slot i / 2, which is slot i itself when i is 0. An
    // unused neighbour is skipped, or its default zeros would count as a sample; an odd last
    // column moves down alone.
    Column merged = columns_[i];
    if (i + 1 < columns_.size() && columns_[i + 1].used) {
      const Column& next = columns_[i + 1];
      for (const Sample& s : {next.first, next.last, next.lowest, next.highest}) merged.Take(s);
    }
    columns_[i / 2] = merged;
  }
  columns_.resize((columns_.size() + 1) / 2);
  span_ *= 2;
}

void PlotSeries::Add(const Sample& sample) {
  // MaxColumns is 2 * (960 - 100 - 30) = 1660. With a span of 1, a sample at generation 1660
  // forces one merge and lands in column 1660 / 2 = 830. The clamp affects just the column; the
  // sample is stored unchanged.
  const int64_t generation = std::max<int64_t>(sample.generation, 0);
  while (generation / span_ >= int64_t(MaxColumns)) Coarsen();
  const size_t column = size_t(generation / span_);
  if (column >= columns_.size()) columns_.resize(column + 1);
  columns_[column].Take(sample);
  ++samples_;
}

std::vector<Sample> PlotSeries::Points() const {
  std::vector<Sample> points;
  for (const Column& c : columns_) {
    if (!c.used) continue;
    Sample kept[] = {c.first, c.lowest, c.highest, c.last};
    std::sort(std::begin(kept), std::end(kept),
              [](const Sample& a, const Sample& b) { return a.generation < b.generation; });
    for (const Sample& s : kept) {
      // One point a generation: first, lowest, highest and last are often
      // the same sample.
      if (points.empty() || points.back().generation != s.generation) points.push_back(s);
    }
  }
  return points;
}

std::string PlotTitle(const PlotLook& look) {
  if (look.pattern.empty() && look.rule.empty()) return "Population over generations";
  std::string title = "Population";
  if (!look.pattern.empty()) title += " of " + look.pattern;
  if (!look.rule.empty()) title += " under " + look.rule;
  return title;
}

}  // namespace tablife
