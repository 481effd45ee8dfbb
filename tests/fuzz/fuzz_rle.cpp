// The kit's RLE reader: any text is accepted as a picture that fits or refused
// with a message; an accepted picture written out as RLE reads back the same.
#include "patterns/rle.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParseRle, text, "RLE", &image)) return 0;
  const tablife::Plane plane = fuzz::OnScreen(image);
  fuzz::CheckRoundTrip(plane, tablife::EncodeRle(plane, tablife::ExportRows{true}, tablife::RleNotes{"B3/S23", {"round trip"}}), tablife::ParseRle, "RLE");
  return 0;
}
