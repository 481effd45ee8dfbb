#include "patterns/export.h"

#ifndef __EMSCRIPTEN__
#include <png.h>
#endif

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/golly_grid.h"
#include "core/world.h"
#include "patterns/png.h"

namespace tablife {

namespace {

bool Live(const Plane& plane, int row, int column) {
  return (plane[size_t(row) * RowBytes + size_t(column) / 8] >> (7 - column % 8)) & 1;
}

// Columns FirstColumn() .. of screen row `row`, packed a bit a cell from the
// top bit of `bits` (whose size is (columns + 7) / 8), the rest 0.
void PackRow(const Plane& plane, int row, ExportRows rows, std::vector<uint8_t>& bits) {
  std::fill(bits.begin(), bits.end(), uint8_t(0));
  for (int c = 0; c < rows.Columns(); ++c) {
    if (Live(plane, row, rows.FirstColumn() + c)) bits[size_t(c) / 8] |= uint8_t(0x80u >> (c % 8));
  }
}

// The longest line of an RLE, and of a #C comment.
constexpr size_t LineLength = 70;

// Each comment on #C lines, wrapped at spaces; a word no line holds (a MAP
// string) is cut.
std::string CommentLines(const std::vector<std::string>& comments) {
  std::string out;
  for (const std::string& comment : comments) {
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
      while (line.size() + 1 + word.size() > LineLength) {
        out += line + " " + word.substr(0, LineLength - line.size() - 1) + "\n";
        word.erase(0, LineLength - line.size() - 1);
      }
      line += " " + word;
    }
    out += line + "\n";
  }
  return out;
}

// The nodes of a macrocell tree, each written once, after its children: a
// square of cells gives its node's number (0 for an empty one).
class MacrocellTree {
 public:
  // `cells`: side x side, row by row, 1 live; the tree's leaves are 8 x 8.
  MacrocellTree(const std::vector<uint8_t>& cells, int side) : cells_(cells), side_(side) {}

  uint32_t Node(int level, int x0, int y0) {
    if (level == 3) return Leaf(x0, y0);
    const int half = 1 << (level - 1);
    uint32_t child[4];
    for (int k = 0; k < 4; ++k) child[k] = Node(level - 1, x0 + (k & 1) * half, y0 + (k >> 1) * half);
    if ((child[0] | child[1] | child[2] | child[3]) == 0) return 0;
    return Number(std::to_string(level) + " " + std::to_string(child[0]) + " " + std::to_string(child[1]) + " " +
                  std::to_string(child[2]) + " " + std::to_string(child[3]));
  }
  const std::string& Lines() const { return lines_; }

 private:
  // Rows of '.' and '*' ended by '$', each without its trailing dead cells,
  // the trailing empty rows left out.
  uint32_t Leaf(int x0, int y0) {
    std::string line;
    size_t used = 0;  // the line up to its last live row
    for (int y = 0; y < 8; ++y) {
      const uint8_t* row = &cells_[size_t(y0 + y) * size_t(side_) + size_t(x0)];
      int last = -1;
      for (int x = 0; x < 8; ++x)
        if (row[x]) last = x;
      for (int x = 0; x <= last; ++x) line += row[x] ? '*' : '.';
      line += '$';
      if (last >= 0) used = line.size();
    }
    if (used == 0) return 0;
    line.resize(used);
    return Number(line);
  }

  uint32_t Number(const std::string& line) {
    const auto [at, added] = numbers_.try_emplace(line, uint32_t(numbers_.size() + 1));
    if (added) lines_ += line + "\n";
    return at->second;
  }

  const std::vector<uint8_t>& cells_;
  int side_;
  std::unordered_map<std::string, uint32_t> numbers_;
  std::string lines_;
};

#ifndef __EMSCRIPTEN__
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
  const size_t columns = size_t(rows.Columns());
  if (scale == 1 && !look.grid && columns == size_t(WorldColumns)) {
    // In 1-bit greyscale a set bit is white: the plane's rows go out as they are.
    for (int r = 0; r < rows.Count(); ++r) {
      png_write_row(png, const_cast<png_bytep>(plane.data() + size_t(rows.First() + r) * RowBytes));
    }
  } else if (!look.grid) {
    line.resize((columns * size_t(scale) + 7) / 8);
    for (int r = 0; r < rows.Count(); ++r) {
      std::fill(line.begin(), line.end(), png_byte(0));
      for (size_t c = 0; c < columns; ++c) {
        if (!Live(plane, rows.First() + r, rows.FirstColumn() + int(c))) continue;
        for (size_t x = c * size_t(scale); x < (c + 1) * size_t(scale); ++x) line[x / 8] |= png_byte(0x80u >> (x % 8));
      }
      for (int repeat = 0; repeat < scale; ++repeat) png_write_row(png, line.data());
    }
  } else {
    constexpr png_byte Dead = 0, Alive = 255, Grey = 96;
    const size_t width = columns * size_t(scale) + 1;
    rule.assign(width, Grey);
    line.resize(width);
    for (int r = 0; r < rows.Count(); ++r) {
      for (size_t c = 0; c < columns; ++c) {
        line[c * size_t(scale)] = Grey;
        std::fill_n(line.begin() + ptrdiff_t(c * size_t(scale)) + 1, scale - 1,
                    Live(plane, rows.First() + r, rows.FirstColumn() + int(c)) ? Alive : Dead);
      }
      line[width - 1] = Grey;
      png_write_row(png, rule.data());
      for (int repeat = 1; repeat < scale; ++repeat) png_write_row(png, line.data());
    }
    png_write_row(png, rule.data());
  }
}

// The header and the text chunk, outside the function that holds the jump
// point, as the rows are.
[[gnu::noinline]] void WriteHeader(png_structp png, png_infop info, ExportRows rows, PngLook look,
                                   std::string& keyword, std::string& text) {
  const int extra = look.grid ? 1 : 0;  // the closing line on the right and at the bottom
  const auto width = static_cast<png_uint_32>(rows.Columns() * look.scale + extra);
  const auto height = static_cast<png_uint_32>(rows.Count() * look.scale + extra);
  png_set_IHDR(png, info, width, height, look.grid ? 8 : 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_text chunk{};
  chunk.compression = PNG_TEXT_COMPRESSION_NONE;
  chunk.key = keyword.data();
  chunk.text = text.data();
  chunk.text_length = text.size();
  png_set_text(png, info, &chunk, 1);
  png_write_info(png, info);
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// The web build has no libpng: the page saves its PNG from the canvas.
bool EncodePng(const Plane&, ExportRows, std::string*, std::string* error, PngLook) {
  if (error) *error = "PNG encoding is not in the web build";
  return false;
}
#else
bool EncodePng(const Plane& plane, ExportRows rows, std::string* out, std::string* error, PngLook look) {
  std::string encoded;
  std::vector<png_byte> rule, line;
  // Made before the jump point, and kept alive until the chunk is written.
  std::string keyword(KitPngKeyword), text = KitPngText({look.scale, look.grid});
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
  WriteHeader(png, info, rows, look, keyword, text);
  WriteRows(png, plane, rows, look, rule, line);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  *out = std::move(encoded);
  return true;
}
#endif

std::string EncodeCells(const Plane& plane, ExportRows rows, std::string_view comment) {
  std::string out;
  if (!comment.empty()) out += "! " + std::string(comment) + "\n";
  for (int r = rows.First(); r < rows.First() + rows.Count(); ++r) {
    for (int c = rows.FirstColumn(); c < rows.FirstColumn() + rows.Columns(); ++c)
      out += Live(plane, r, c) ? 'O' : '.';
    out += '\n';
  }
  return out;
}

std::string EncodePbm(const Plane& plane, ExportRows rows) {
  std::string out = "P4\n" + std::to_string(rows.Columns()) + " " + std::to_string(rows.Count()) + "\n";
  std::vector<uint8_t> bits((size_t(rows.Columns()) + 7) / 8);
  for (int r = rows.First(); r < rows.First() + rows.Count(); ++r) {
    PackRow(plane, r, rows, bits);
    out.append(reinterpret_cast<const char*>(bits.data()), bits.size());
  }
  return out;
}

std::string EncodeRle(const Plane& plane, ExportRows rows, const RleNotes& notes) {
  const GollyPoint origin = GollyOfCell(rows.FirstColumn(), rows.First());
  std::string out = "#CXRLE Pos=" + std::to_string(origin.x) + "," + std::to_string(origin.y) + "\n";
  out += CommentLines(notes.comments);
  out += "x = " + std::to_string(rows.Columns()) + ", y = " + std::to_string(rows.Count());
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
    for (int c = rows.Columns() - 1; c >= 0; --c)
      if (Live(plane, row, rows.FirstColumn() + c)) {
        last = c;
        break;
      }
    if (last >= 0) {
      if (pendingRows > 0) emit(pendingRows, '$');
      pendingRows = 0;
      int c = 0;
      while (c <= last) {
        const bool state = Live(plane, row, rows.FirstColumn() + c);
        int run = 1;
        while (c + run <= last && Live(plane, row, rows.FirstColumn() + c + run) == state) ++run;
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

std::string EncodeMacrocell(const Plane& plane, ExportRows rows, const RleNotes& notes) {
  // The Golly coordinates of the live cells, and the smallest root centred
  // on the origin that holds them: a level-L root spans -2^(L-1) .. 2^(L-1) - 1.
  std::vector<GollyPoint> live;
  long long reach = 0;  // the largest of -x - 1, x, -y - 1 and y
  for (int r = rows.First(); r < rows.First() + rows.Count(); ++r) {
    for (int c = rows.FirstColumn(); c < rows.FirstColumn() + rows.Columns(); ++c) {
      if (!Live(plane, r, c)) continue;
      const GollyPoint p = GollyOfCell(c, r);
      live.push_back(p);
      reach = std::max({reach, -p.x - 1, p.x, -p.y - 1, p.y});
    }
  }
  int level = 4;
  while ((1LL << (level - 1)) <= reach) ++level;
  const int side = 1 << level, half = side / 2;
  std::vector<uint8_t> cells(size_t(side) * size_t(side), 0);
  for (const GollyPoint& p : live) cells[size_t(p.y + half) * size_t(side) + size_t(p.x + half)] = 1;
  MacrocellTree tree(cells, side);
  const uint32_t root = tree.Node(level, 0, 0);

  std::string out = "[M2] (tablife-kit)\n";
  if (!notes.rule.empty()) out += "#R " + notes.rule + "\n";
  out += CommentLines(notes.comments);
  out += tree.Lines();
  if (root == 0) out += std::to_string(level) + " 0 0 0 0\n";
  return out;
}

}  // namespace tablife
