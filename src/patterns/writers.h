// The writers table: every file format a world goes out in, the one list that
// `export`, `run -o` and their help use. Each writer is told the same notes
// (where the world comes from, its rule, how a picture shows it), so that a
// format says the same things of the same world whichever command writes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "patterns/export.h"
#include "patterns/placement.h"

namespace tablife {

// The rule a world runs under, for a writer that names one (RLE).
struct WorldRule {
  const uint8_t* table = nullptr;  // its rule table, RuleTableSize entries; none: `whyNone` says why
  std::string tableName;           // how the notes name the table: "life.txt", "glider.rle"
  std::string whyNone;
};

// What a world file says besides its cells.
struct WorldNotes {
  std::string source;  // what the world is: "result.bmp", "1.bmp after the run"
  WorldRule rule;      // for a writer that takes a rule
  PngLook look;        // for a writer that takes a scale
};

struct WorldWriter {
  std::string_view name;    // as --format names it: "png", "pbm", "rle", "cells", "pattern"
  std::string_view ending;  // lower case, with its dot; none for the pattern file, which any other name gets
  bool takesRule;           // names the world's rule (WorldNotes::rule)
  bool takesScale;          // draws with WorldNotes::look
  std::string_view summary; // for the help: what the file holds
  // The file of `rows` of `plane` (the pattern file holds all 480 rows
  // whatever `rows` says); false with `error` when it cannot be made.
  bool (*encode)(const Plane& plane, ExportRows rows, const WorldNotes& notes, std::string* out, std::string* error);
};

std::span<const WorldWriter> WorldWriters();

// The ending of a picture the pattern file is also written as ("1.bmp", whose
// bytes the program reads as a pattern file).
inline constexpr std::string_view PatternFileEnding = ".bmp";

// The writer whose ending `path` has (in any case, after a name of at least
// one character); the pattern file for a name with no ending or with
// PatternFileEnding; nullptr for any other ending ("out.gif", "x.png.bak").
const WorldWriter* WriterForPath(std::string_view path);
// The writer --format calls `name`; nullptr when none is.
const WorldWriter* WriterNamed(std::string_view name);

// The box --crop X,Y,W,H names: W columns from column X and H rows from
// world row Y (screen rows 0 to 479 when `allRows`), all within those rows;
// false with `error` when the text is no such box.
bool ParseCropBox(std::string_view text, bool allRows, CellBox* box, std::string* error);

// The box of the live cells of the rows `rows` (ignoring its crop), grown by
// `margin` cells within them; with no live cell, the one cell at the top left
// of the rows, and `note` says so.
CellBox LiveCropBox(const Plane& plane, const ExportRows& rows, int margin, std::string* note);

}  // namespace tablife
