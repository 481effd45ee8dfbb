// The kit's BMP reader: any bytes are accepted as a picture that fits the
// screen or refused with a message, and an accepted picture can be placed.
#include "patterns/bmp.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParseBmp, bytes, "BMP", &image)) return 0;
  FUZZ_CHECK(image.width >= 1 && image.height >= 1, "an empty %d x %d BMP accepted", image.width, image.height);
  fuzz::OnScreen(image);
  return 0;
}
