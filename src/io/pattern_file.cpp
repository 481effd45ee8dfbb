#include "io/pattern_file.h"

#include "core/world.h"
#include "core/display_plane.h"
#include "io/file_reader.h"
#include "io/io_check.h"

namespace tablife {

namespace {

// One byte of the file; a file that has ended is error 100.
bool ReadByte(FileReader& file, uint8_t& out) {
  const int b = file.Peek();
  if (b < 0) {
    if (pendingIoError == 0) pendingIoError = ErrorPatternEnded;
    return false;
  }
  file.Advance();
  out = static_cast<uint8_t>(b);
  return true;
}

}  // namespace

void LoadPattern(uint8_t* grid, uint8_t* plane, const char* path) {
  FileReader file;
  // Opened read-only: asking for write access would refuse read-only files
  // and media for no reason, since nothing is ever written.
  file.Open(path);
  CheckIo(place::PatternFileOpen);
  // Reads are buffered, but what is stored, drawn and reported at every
  // failure is what one request per byte would give; nothing behind the
  // pattern is requested.
  file.LimitReads(PatternFileBytes);
  for (int i = 0; i < PatternSkipBytes; ++i) {
    uint8_t ignored;
    ReadByte(file, ignored);
    CheckIo(place::PatternFileSkip);
  }
  for (int offset = 0; offset < PlaneBytes; ++offset) {
    ReadByte(file, grid[offset]);
    CheckIo(place::PatternFileRead);
    WritePlaneByte(plane, offset, grid[offset]);
  }
  file.Close();
  CheckIo(place::PatternFileClose);
}

}  // namespace tablife
