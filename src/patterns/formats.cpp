/*
 * Holds a constant table that pairs each format's reader with its size limit, its name endings and
 * a test of its content. Callers walk the table through PatternFormats(), while
 * NamesAPatternFormat() consults the endings alone and never opens the file. Each row sets exactly
 * one of the two content tests and leaves the other null, so a caller must check the pointer
 * before calling it.
 */
#include "patterns/formats.h"

#include "io/file_name.h"
#include "patterns/bmp.h"
#include "patterns/cells.h"
#include "patterns/life105.h"
#include "patterns/life106.h"
#include "patterns/macrocell.h"
#include "patterns/mcell.h"
#include "patterns/pbm.h"
#include "patterns/png.h"
#include "patterns/rle.h"

namespace tablife {

namespace {

// PBM's two forms, raw and plain, differ in their limits; the other Netpbm
// kinds go to the plain row, whose reader says what they are.
bool HasRawPbmMagic(std::string_view head) { return head.rfind("P4", 0) == 0; }
// Leaves out P4 so that a raw file matches only the PBM row with the smaller byte limit.
bool HasPlainPbmMagic(std::string_view head) { return HasPbmMagic(head) && !HasRawPbmMagic(head); }

// The table's spans point into these arrays and do not own them, so they need static storage.
constexpr std::string_view RleEndings[] = {".rle"};
constexpr std::string_view CellsEndings[] = {".cells"};
constexpr std::string_view LifeEndings[] = {".lif", ".life"};
constexpr std::string_view MacrocellEndings[] = {".mc"};
constexpr std::string_view McellEndings[] = {".mcl"};

// The summary spells the level out in a string literal, which cannot follow the constant; change
// both together.
static_assert(MaxMacrocellLevel == 11, "the macrocell summary names the deepest level");

// The binary pictures have no endings, so they are told by magic alone. Both PBM rows share one
// reader and differ in magic, limit and summary.
constexpr PatternFormat Formats[] = {
    {"RLE", RleEndings, MaxTextPatternBytes, nullptr, StartsLikeRle, ParseRle,
     "header 'x = W, y = H[, rule = R]', b o $ ! and run counts, # comment lines ('#CXRLE Pos=X,Y' places the "
     "top-left cell); the rule is reported, not applied; with 'rule = LifeHistory' the odd states (A, C, E) are live, the even ones dead, with a note"},
    {"plaintext", CellsEndings, MaxTextPatternBytes, nullptr, StartsLikeCells, ParseCells,
     "'!' comment lines, '.' dead, 'O' (or '*') live"},
    {"BMP", {}, MaxBmpBytes, HasBmpMagic, nullptr, ParseBmp,
     "1, 2, 4, 8, 16, 24 or 32 bits per pixel, bottom-up or top-down, uncompressed (or bit fields): a pixel is "
     "live when its colour (its palette colour, in a palette image) is darker than half, luminance "
     "0.299 R + 0.587 G + 0.114 B below 127.5"},
    {"PBM", {}, MaxTextPatternBytes, HasPlainPbmMagic, nullptr, ParsePbm, "plain (P1): 1 (black) is live"},
    {"PBM", {}, MaxP4Bytes, HasRawPbmMagic, nullptr, ParsePbm, "raw (P4): 1 (black) is live"},
    {"PNG", {}, MaxPngBytes, HasPngMagic, nullptr, ParsePng,
     "any colour type and depth; live as in BMP, a pixel that is not opaque laid over white first"},
    {"Life 1.05", LifeEndings, MaxTextPatternBytes, nullptr, StartsLikeLife105, ParseLife105,
     "'#Life 1.05', '#P X Y' blocks of '.' and '*' rows (a bare '#P' goes on below the block before it, the "
     "first at 0 0)"},
    {"Life 1.06", LifeEndings, MaxTextPatternBytes, nullptr, StartsLikeLife106, ParseLife106,
     "'#Life 1.06', then a live cell 'X Y' a line"},
    {"macrocell", MacrocellEndings, MaxTextPatternBytes, HasMacrocellMagic, nullptr, ParseMacrocell,
     "'[M2]' as Golly writes it: 8 x 8 leaves and 'K NW NE SW SE' nodes, each referring only to earlier ones, "
     "no deeper than level 11"},
    {"MCell", McellEndings, MaxTextPatternBytes, nullptr, StartsLikeMcell, ParseMcell,
     "'#MCell', '#L' rows of '.' dead and 'A' or '*' live, '$' and run counts, placed from '#BOARD WxH' as Golly "
     "places them; two-state Life-like games only ('#GAME Life', Generations of 2 states), the rule reported"},
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run.
std::span<const PatternFormat> PatternFormats() { return Formats; }

bool NamesAPatternFormat(const std::string& path) {
  if (HasExtension(path, GzipEnding)) return true;
  for (const PatternFormat& format : Formats)
    for (const std::string_view ending : format.endings)
      if (HasExtension(path, ending)) return true;
  return false;
}

}  // namespace tablife
