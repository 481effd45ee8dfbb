// Start patterns from the formats Life software uses, placed on the world and
// written as a pattern file (61 zero bytes, then 480 rows of 80 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tablife::kit {

inline constexpr int WorldWidth = 640;
inline constexpr int FirstWorldRow = 1;
inline constexpr int LastWorldRow = 478;
inline constexpr int ScreenRows = 480;

// A rectangle of cells read from a file, row by row, 1 = live.
struct CellImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> cells;
  std::string format;  // "RLE", "plaintext", "BMP", "PBM"
  std::string rule;    // the rule an RLE file names, if any; never applied
  bool At(int x, int y) const { return cells[static_cast<size_t>(y) * width + x] != 0; }
};

// The parsers accept patterns of at most 640 x 480 cells. Each returns false
// and sets `error` (with the line, or the byte offset, of the fault) when the
// input is malformed or too big.
bool ParseRle(std::string_view text, CellImage* image, std::string* error);
bool ParseCells(std::string_view text, CellImage* image, std::string* error);
// A pixel is live when its colour is darker than half: luminance
// 0.299 R + 0.587 G + 0.114 B below 127.5 (for palette images, the colour of
// its palette entry). So black on white reads as live cells on dead ground.
bool ParseBmp(std::string_view bytes, CellImage* image, std::string* error);
// 1 (black) is live, as ink on paper.
bool ParsePbm(std::string_view bytes, CellImage* image, std::string* error);

// Reads `path` and picks the parser: BMP and PBM by their magic bytes, then
// .rle and .cells by the name, then by the content ('!' lines are plaintext,
// '#' lines or an "x = " header RLE).
bool ImportPatternFile(const std::string& path, CellImage* image, std::string* error);

// "random:DENSITY[:SEED]": DENSITY from 0 to 1, SEED a decimal number.
struct RandomSoup {
  double density = 0;
  bool hasSeed = false;
  uint64_t seed = 0;
};
bool IsRandomSoup(std::string_view input);
bool ParseRandomSoup(std::string_view input, RandomSoup* soup, std::string* error);

// Rows 0..479 of the world, 80 bytes a row, most significant bit leftmost.
using Plane = std::vector<uint8_t>;
Plane EmptyPlane();

struct Placement {
  bool centred = true;
  int x = 0;  // column of the top-left cell, 0..639
  int y = 0;  // screen row of the top-left cell
  bool allowHalo = false;  // rows 0..479 instead of the world rows 1..478
};

// Puts `image` on an empty plane: centred on the world rows (the halo rows
// too with allowHalo), or with its top-left cell at (x, y). Fails when it does
// not fit or (x, y) lies outside the rows allowed.
bool PlaceImage(const CellImage& image, const Placement& placement, Plane* plane, std::string* error);

// Every cell of the world rows (of all 480 rows with allowHalo) live with
// probability `density`, from a generator seeded with `seed`: the same seed
// gives the same soup on every machine.
Plane RandomPlane(double density, uint64_t seed, bool allowHalo);

// 61 zero bytes and the plane.
std::string PatternFileBytes(const Plane& plane);

}  // namespace tablife::kit
