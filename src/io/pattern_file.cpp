#include "io/pattern_file.h"

#include "core/world.h"
#include "core/display_plane.h"
#include "io/file_reader.h"
#include "io/io_check.h"

namespace tablife {

namespace {

// One byte of the file; a file that has ended is ErrorPatternEnded.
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

// The load, with `check` after each step as the caller's failure handling
// wants it: it stops the process, or it returns false and the load ends there.
template <typename Check>
bool Load(uint8_t* grid, uint8_t* plane, const char* path, Check check) {
  FileReader file;
  // Opened read-only: asking for write access would refuse read-only files
  // and media for no reason, since nothing is ever written.
  file.Open(path);
  if (!check(place::PatternFileOpen)) return false;
  // Reads are buffered, but what is stored, drawn and reported at every
  // failure is what one request per byte would give; nothing behind the
  // pattern is requested.
  file.LimitReads(PatternFileBytes);
  for (int i = 0; i < PatternSkipBytes; ++i) {
    uint8_t ignored;
    ReadByte(file, ignored);
    if (!check(place::PatternFileSkip)) return false;
  }
  for (int offset = 0; offset < PlaneBytes; ++offset) {
    ReadByte(file, grid[offset]);
    if (!check(place::PatternFileRead)) return false;
    WritePlaneByte(plane, offset, grid[offset]);
  }
  file.Close();
  return check(place::PatternFileClose);
}

}  // namespace

void LoadPattern(uint8_t* grid, uint8_t* plane, const char* path) {
  // The stop comes with the file still open, as the process ends there.
  Load(grid, plane, path, [](ErrorPlace place) {
    CheckIo(place);
    return true;
  });
}

bool TryLoadPattern(uint8_t* grid, uint8_t* plane, const char* path, IoFailure* failure) {
  *failure = IoFailure{};
  return Load(grid, plane, path, [failure](ErrorPlace place) { return CheckIoInto(place, failure); });
}

}  // namespace tablife
