// The kit's PBM reader (P1 and P4): any bytes are accepted as a picture that
// fits or refused with a message; an accepted picture written out as a raw
// PBM of its size reads back the same.
#include "patterns/pbm.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParsePbm, bytes, "PBM", &image)) return 0;
  FUZZ_CHECK(image.width >= 1 && image.height >= 1, "an empty %d x %d PBM accepted", image.width, image.height);
  fuzz::OnScreen(image);
  fuzz::CheckRoundTrip(image, fuzz::AsPbm(image), tablife::ParsePbm, "PBM");
  return 0;
}
