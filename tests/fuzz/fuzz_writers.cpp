// The writers' round trip: a pattern read from the input (RLE, else
// plaintext), placed as the kit places it, goes out through every writer and
// comes back by the kit's own reader of that format as the same cells. The
// input's first byte picks the rows, a box to cut and a PNG's look.
#include <string>

#include "../patterns/read_back.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  if (size < 5) return 0;
  const uint8_t choice = data[0], x = data[1], y = data[2], w = data[3];
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
  CellImage image;
  std::string error;
  if (!ParseRle(text, &image, &error) && !ParseCells(text, &image, &error)) return 0;
  Plane plane;
  if (!PlaceImage(image, Placement{}, &plane, &error)) return 0;

  ExportRows rows(choice & 1);
  if (choice & 2) {
    // A box within the rows that go out.
    const int first = rows.First(), count = rows.Count();
    const int column = x * (WorldColumns - 1) / 255, row = first + y * (count - 1) / 255;
    const int columns = 1 + w % (WorldColumns - column), rowCount = 1 + (w * 7 + choice) % (first + count - row);
    rows.crop = CellBox{column, row, columns, rowCount};
  }
  // A large scale only on a small box: the picture stays small.
  const int scale = 1 + (choice >> 2) % (rows.Columns() * rows.Count() <= 4096 ? MaxPngScale : 3);
  const WorldNotes notes{"fuzz", {}, PngLook{scale, scale >= 2 && (choice & 0x80) != 0}};
  for (const WorldWriter& writer : WorldWriters()) {
    if (writer.ending.empty()) continue;
    std::string file;
    FUZZ_CHECK(writer.encode(plane, rows, notes, &file, &error), "%s: %s", std::string(writer.name).c_str(),
               error.c_str());
    CellImage back;
    FUZZ_CHECK(testing::ReadBack(writer, file, &back, &error), "%s does not read back: %s",
               std::string(writer.name).c_str(), error.c_str());
    const std::string difference = testing::Difference(writer, back, plane, rows);
    FUZZ_CHECK(difference.empty(), "%s", difference.c_str());
  }
  return 0;
}
