// A written world read back by the kit's own reader of its format, for the
// round-trip tests (the unit tests and the writers' fuzz target): the cells
// in the box the file covers, or for macrocell, which keeps no box, those of
// the box of its live cells.
#pragma once

#include <string>
#include <string_view>

#include "patterns/cells.h"
#include "patterns/formats.h"
#include "patterns/gzip.h"
#include "patterns/macrocell.h"
#include "patterns/pbm.h"
#include "patterns/placement.h"
#include "patterns/png.h"
#include "patterns/rle.h"
#include "patterns/writers.h"

namespace tablife::testing {

inline bool ReadBack(const WorldWriter& writer, std::string_view file, CellImage* image, std::string* error) {
  std::string_view name = writer.name;
  std::string inflated;
  if (name.ends_with(".gz")) {
    bool tooLarge = false;
    if (!Gunzip(file, [](std::string_view) { return MaxTextPatternBytes; }, &inflated, &tooLarge, error)) return false;
    file = inflated;
    name.remove_suffix(3);
  }
  if (name == "rle") return ParseRle(file, image, error);
  if (name == "mc") return ParseMacrocell(file, image, error);
  if (name == "cells") return ParseCells(file, image, error);
  if (name == "pbm") return ParsePbm(file, image, error);
  if (name == "png") return ParsePng(file, image, error);
  *error = "no reader for " + std::string(name);
  return false;
}

inline bool LiveAt(const Plane& plane, int column, int row) {
  return (plane[size_t(row) * RowBytes + size_t(column) / 8] >> (7 - column % 8)) & 1;
}

// Where `image` differs from the cells `rows` of `plane` it was written from;
// empty when it holds them exactly.
inline std::string Difference(const WorldWriter& writer, const CellImage& image, const Plane& plane,
                              const ExportRows& rows) {
  CellBox box{rows.FirstColumn(), rows.First(), rows.Columns(), rows.Count()};
  if (writer.name.starts_with("mc")) {
    // The box of the live cells alone.
    CellBox live;
    for (int r = box.row; r < box.row + box.rows; ++r)
      for (int c = box.column; c < box.column + box.columns; ++c)
        if (LiveAt(plane, c, r)) live = Joined(live, CellBox{c, r, 1, 1});
    box = live;
  }
  if (image.width != box.columns || image.height != box.rows) {
    return std::string(writer.name) + ": read back " + std::to_string(image.width) + " x " +
           std::to_string(image.height) + ", written " + std::to_string(box.columns) + " x " + std::to_string(box.rows);
  }
  for (int y = 0; y < box.rows; ++y)
    for (int x = 0; x < box.columns; ++x)
      if (image.At(x, y) != LiveAt(plane, box.column + x, box.row + y)) {
        return std::string(writer.name) + ": cell " + std::to_string(box.column + x) + "," +
               std::to_string(box.row + y) + " read back " + (image.At(x, y) ? "live" : "dead");
      }
  return {};
}

}  // namespace tablife::testing
