// The kit's Life 1.05 reader: any text is accepted as the box of its live
// cells, fitting the screen, or refused with a message; the same cells as
// Life 1.06 lines, anywhere on the plane, read back the same.
#include "patterns/life105.h"
#include "patterns/life106.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParseLife105, text, "Life 1.05", &image)) return 0;
  fuzz::CheckLiveBox(image, "Life 1.05");
  fuzz::OnScreen(image);
  tablife::CellImage back;
  std::string error;
  FUZZ_CHECK(tablife::ParseLife106(fuzz::AsLife106(image, -123456789, 987654321), &back, &error),
             "its cells as Life 1.06 are refused: %s", error.c_str());
  FUZZ_CHECK(fuzz::SameCells(image, back), "its cells as Life 1.06 read back otherwise");
  return 0;
}
