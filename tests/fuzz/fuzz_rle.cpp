// The kit's RLE reader: any text is accepted as a picture that fits or refused
// with a message; an accepted picture written out again as RLE of its size
// reads back the same.
#include "patterns/rle.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParseRle, text, "RLE", &image)) return 0;
  fuzz::OnScreen(image);
  fuzz::CheckRoundTrip(image, fuzz::AsRle(image), tablife::ParseRle, "RLE");
  return 0;
}
