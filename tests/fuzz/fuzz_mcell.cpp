// The kit's MCell reader: any text is accepted as the box of its live cells,
// fitting the screen, with Golly's place of its top-left cell, or refused
// with a message; the same cells as Life 1.06 lines at that place read back
// the same, at the same place.
#include "patterns/life106.h"
#include "patterns/mcell.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParseMcell, text, "MCell", &image)) return 0;
  fuzz::CheckLiveBox(image, "MCell");
  fuzz::OnScreen(image);
  FUZZ_CHECK(image.gollyTopLeft.has_value() == (image.width > 0), "a place without cells, or cells without a place");
  if (!image.gollyTopLeft) return 0;
  const GollyPoint corner = *image.gollyTopLeft;
  tablife::CellImage back;
  std::string error;
  FUZZ_CHECK(tablife::ParseLife106(fuzz::AsLife106(image, corner.x, corner.y), &back, &error),
             "its cells as Life 1.06 are refused: %s", error.c_str());
  FUZZ_CHECK(fuzz::SameCells(image, back), "its cells as Life 1.06 read back otherwise");
  FUZZ_CHECK(back.gollyTopLeft == image.gollyTopLeft, "its cells as Life 1.06 read back elsewhere");
  return 0;
}
