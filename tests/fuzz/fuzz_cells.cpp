// The kit's plaintext (.cells) reader: any text is accepted as a picture that
// fits or refused with a message. An accepted picture has exactly as many
// live cells as the text has live-cell characters outside '!' lines, and
// written out as RLE of its size it reads back the same.
#include "patterns/cells.h"
#include "patterns/rle.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tablife::CellImage image;
  if (!fuzz::CheckParse(tablife::ParseCells, text, "plaintext", &image)) return 0;

  size_t marks = 0;
  bool lineStart = true, comment = false;
  for (char c : text) {
    if (lineStart) comment = c == '!';
    lineStart = c == '\n' || c == '\r';
    if (!comment && (c == 'O' || c == 'o' || c == '*')) ++marks;
  }
  size_t live = 0;
  for (uint8_t c : image.cells) live += c;
  FUZZ_CHECK(live == marks, "%zu live cells read from %zu live-cell characters", live, marks);

  fuzz::OnScreen(image);
  fuzz::CheckRoundTrip(image, fuzz::AsRle(image), tablife::ParseRle, "RLE");
  return 0;
}
