// The kit's Life 1.06 reader: any text is accepted as the box of its live
// cells, fitting the screen, or refused with a message; the picture written
// again elsewhere on the plane reads back the same.
#include "patterns/life106.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParseLife106, text, "Life 1.06", &image)) return 0;
  fuzz::CheckLiveBox(image, "Life 1.06");
  fuzz::OnScreen(image);
  tablife::CellImage back;
  std::string error;
  FUZZ_CHECK(tablife::ParseLife106(fuzz::AsLife106(image, -320, -240), &back, &error), "written again, refused: %s",
             error.c_str());
  FUZZ_CHECK(fuzz::SameCells(image, back), "written again, read back otherwise");
  return 0;
}
