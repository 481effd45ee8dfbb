// The kit's macrocell reader: any text, however its nodes refer to one
// another, is accepted as the box of its live cells, fitting the screen, or
// refused with a message, in bounded time and memory; the same cells as Life
// 1.06 lines read back the same.
#include "patterns/life106.h"
#include "patterns/macrocell.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParseMacrocell, text, "macrocell", &image)) return 0;
  fuzz::CheckLiveBox(image, "macrocell");
  fuzz::OnScreen(image);
  tablife::CellImage back;
  std::string error;
  FUZZ_CHECK(tablife::ParseLife106(fuzz::AsLife106(image, 0, 0), &back, &error), "its cells as Life 1.06 are refused: %s",
             error.c_str());
  FUZZ_CHECK(fuzz::SameCells(image, back), "its cells as Life 1.06 read back otherwise");
  return 0;
}
