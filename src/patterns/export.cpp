#include "patterns/export.h"

#include <png.h>

#include <algorithm>
#include <vector>

#include "core/golly_grid.h"
#include "core/world.h"

namespace tablife {

namespace {

bool Live(const Plane& plane, int row, int column) {
  return (plane[size_t(row) * RowBytes + size_t(column) / 8] >> (7 - column % 8)) & 1;
}

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = std::string("PNG encoding failed: ") + message;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The rows of the picture, outside the function that holds the jump point:
// nothing here is to be clobbered by an error's return to it. `rule` and
// `line` belong to the caller, which frees them whichever way this ends.
[[gnu::noinline]] void WriteRows(png_structp png, const Plane& plane, ExportRows rows, PngLook look,
                                 std::vector<png_byte>& rule, std::vector<png_byte>& line) {
  const int scale = look.scale;
  if (scale == 1 && !look.grid) {
    // In 1-bit greyscale a set bit is white: the plane's rows go out as they are.
    for (int r = 0; r < rows.Count(); ++r) {
      png_write_row(png, const_cast<png_bytep>(plane.data() + size_t(rows.First() + r) * RowBytes));
    }
  } else if (!look.grid) {
    line.resize((size_t(WorldColumns) * size_t(scale) + 7) / 8);
    for (int r = 0; r < rows.Count(); ++r) {
      std::fill(line.begin(), line.end(), png_byte(0));
      for (int c = 0; c < WorldColumns; ++c) {
        if (!Live(plane, rows.First() + r, c)) continue;
        for (int x = c * scale; x < (c + 1) * scale; ++x) line[size_t(x) / 8] |= png_byte(0x80u >> (x % 8));
      }
      for (int repeat = 0; repeat < scale; ++repeat) png_write_row(png, line.data());
    }
  } else {
    constexpr png_byte Dead = 0, Alive = 255, Grey = 96;
    const size_t width = size_t(WorldColumns) * size_t(scale) + 1;
    rule.assign(width, Grey);
    line.resize(width);
    for (int r = 0; r < rows.Count(); ++r) {
      for (int c = 0; c < WorldColumns; ++c) {
        line[size_t(c) * size_t(scale)] = Grey;
        std::fill_n(line.begin() + c * scale + 1, scale - 1, Live(plane, rows.First() + r, c) ? Alive : Dead);
      }
      line[width - 1] = Grey;
      png_write_row(png, rule.data());
      for (int repeat = 1; repeat < scale; ++repeat) png_write_row(png, line.data());
    }
    png_write_row(png, rule.data());
  }
}

}  // namespace

bool EncodePng(const Plane& plane, ExportRows rows, std::string* out, std::string* error, PngLook look) {
  const int extra = look.grid ? 1 : 0;  // the closing line on the right and at the bottom
  const auto width = static_cast<png_uint_32>(WorldColumns * look.scale + extra);
  const auto height = static_cast<png_uint_32>(rows.Count() * look.scale + extra);
  std::string encoded;
  std::vector<png_byte> rule, line;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
  if (!png) {
    if (error) *error = "PNG encoding failed: out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &encoded, AppendToString, FlushNothing);
  png_set_IHDR(png, info, width, height, look.grid ? 8 : 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  WriteRows(png, plane, rows, look, rule, line);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  *out = std::move(encoded);
  return true;
}

std::string EncodeCells(const Plane& plane, ExportRows rows, std::string_view comment) {
  std::string out;
  if (!comment.empty()) out += "! " + std::string(comment) + "\n";
  for (int r = rows.First(); r < rows.First() + rows.Count(); ++r) {
    for (int c = 0; c < WorldColumns; ++c)
      out += Live(plane, r, c) ? 'O' : '.';
    out += '\n';
  }
  return out;
}

std::string EncodePbm(const Plane& plane, ExportRows rows) {
  std::string out = "P4\n" + std::to_string(WorldColumns) + " " + std::to_string(rows.Count()) + "\n";
  out.append(reinterpret_cast<const char*>(plane.data()) + size_t(rows.First()) * RowBytes,
             size_t(rows.Count()) * RowBytes);
  return out;
}

std::string EncodeRle(const Plane& plane, ExportRows rows, const RleNotes& notes) {
  constexpr size_t LineLength = 70;
  const GollyPoint origin = GollyOfCell(0, rows.First());
  std::string out = "#CXRLE Pos=" + std::to_string(origin.x) + "," + std::to_string(origin.y) + "\n";
  for (const std::string& comment : notes.comments) {
    std::string line = "#C";
    size_t at = 0;
    while (at < comment.size()) {
      const size_t space = comment.find(' ', at);
      const size_t end = space == std::string::npos ? comment.size() : space;
      std::string word = comment.substr(at, end - at);
      at = end + 1;
      if (line.size() > 2 && line.size() + 1 + word.size() > LineLength) {
        out += line + "\n";
        line = "#C";
      }
      // A word no line holds (a MAP string) is cut.
      while (line.size() + 1 + word.size() > LineLength) {
        out += line + " " + word.substr(0, LineLength - line.size() - 1) + "\n";
        word.erase(0, LineLength - line.size() - 1);
      }
      line += " " + word;
    }
    out += line + "\n";
  }
  out += "x = " + std::to_string(WorldColumns) + ", y = " + std::to_string(rows.Count());
  if (!notes.rule.empty()) out += ", rule = " + notes.rule;
  out += "\n";

  std::string line;
  const auto emit = [&](long count, char tag) {
    std::string item = (count > 1 ? std::to_string(count) : std::string()) + tag;
    if (line.size() + item.size() > LineLength) {
      out += line + "\n";
      line.clear();
    }
    line += item;
  };
  long pendingRows = 0;  // row ends not yet written
  for (int r = 0; r < rows.Count(); ++r) {
    const int row = rows.First() + r;
    int last = -1;
    for (int c = WorldColumns - 1; c >= 0; --c)
      if (Live(plane, row, c)) {
        last = c;
        break;
      }
    if (last >= 0) {
      if (pendingRows > 0) emit(pendingRows, '$');
      pendingRows = 0;
      int c = 0;
      while (c <= last) {
        const bool state = Live(plane, row, c);
        int run = 1;
        while (c + run <= last && Live(plane, row, c + run) == state) ++run;
        emit(run, state ? 'o' : 'b');
        c += run;
      }
    }
    ++pendingRows;
  }
  emit(1, '!');
  out += line + "\n";
  return out;
}

}  // namespace tablife
