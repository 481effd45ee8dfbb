#include "pattern_import.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "io/pattern_file.h"

namespace tablife::kit {

namespace {

constexpr int MaxWidth = WorldWidth;
constexpr int MaxHeight = ScreenRows;

std::string Describe(char c) {
  if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned char>(c));
  return text;
}

// Splits text into lines at CR, LF or CR LF.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string AtLine(size_t line) { return "line " + std::to_string(line) + ": "; }
std::string AtLineColumn(size_t line, size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

std::string TooBig(int width, int height) {
  return "the pattern is " + std::to_string(width) + " x " + std::to_string(height) +
         " cells, bigger than the 640 x 480 screen";
}

// A grid of up to MaxWidth x MaxHeight cells that parsers fill as they go.
class CellCanvas {
 public:
  CellCanvas() : cells_(static_cast<size_t>(MaxWidth) * MaxHeight) {}
  void Set(int x, int y) {
    cells_[static_cast<size_t>(y) * MaxWidth + x] = 1;
    if (x + 1 > width_) width_ = x + 1;
    if (y + 1 > height_) height_ = y + 1;
  }
  void Extend(int width, int height) {
    if (width > width_) width_ = width;
    if (height > height_) height_ = height;
  }
  void Into(CellImage* image, const char* format) const {
    image->width = width_;
    image->height = height_;
    image->format = format;
    image->cells.assign(static_cast<size_t>(width_) * height_, 0);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        image->cells[static_cast<size_t>(y) * width_ + x] = cells_[static_cast<size_t>(y) * MaxWidth + x];
  }

 private:
  std::vector<uint8_t> cells_;
  int width_ = 0;
  int height_ = 0;
};

// ---- RLE ------------------------------------------------------------------

// "x = 3, y = 3, rule = B3/S23". Whitespace may stand anywhere but inside a
// token.
bool ParseRleHeader(std::string_view line, size_t lineNumber, int* width, int* height, std::string* rule,
                    std::string* error) {
  bool sawX = false, sawY = false;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    size_t keyStart = i;
    while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
    std::string key(line.substr(keyStart, i - keyStart));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key.empty()) {
      return Fail(error, AtLineColumn(lineNumber, i + 1) + Describe(line[i]) + " in the header; expected 'x = WIDTH, y = HEIGHT'");
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] != '=') {
      return Fail(error, AtLineColumn(lineNumber, i + 1) + "expected '=' after '" + key + "' in the header");
    }
    ++i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (key == "x" || key == "y") {
      const size_t numberStart = i;
      long value = 0;
      while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        value = value * 10 + (line[i] - '0');
        if (value > 1000000) value = 1000000;
        ++i;
      }
      if (i == numberStart) {
        return Fail(error, AtLineColumn(lineNumber, i + 1) + "'" + key + " =' needs a whole number");
      }
      (key == "x" ? *width : *height) = static_cast<int>(value);
      (key == "x" ? sawX : sawY) = true;
    } else if (key == "rule") {
      const size_t ruleStart = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      std::string_view value = line.substr(ruleStart, i - ruleStart);
      if (!value.empty() && value.back() == ',') {
        value.remove_suffix(1);
        --i;
      }
      *rule = std::string(value);
    } else {
      return Fail(error, AtLineColumn(lineNumber, keyStart + 1) + "unknown header field '" + key +
                             "' (the header holds x, y and rule)");
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    if (line[i] != ',') {
      return Fail(error, AtLineColumn(lineNumber, i + 1) + Describe(line[i]) + " in the header; fields are separated by ','");
    }
    ++i;
  }
  if (!sawX || !sawY) return Fail(error, AtLine(lineNumber) + "the header needs both 'x =' and 'y ='");
  if (*width > MaxWidth || *height > MaxHeight) return Fail(error, AtLine(lineNumber) + TooBig(*width, *height));
  return true;
}

bool IsRleHeader(std::string_view line) {
  line = TrimLeft(line);
  return line.size() >= 2 && (line[0] == 'x' || line[0] == 'X') && (IsBlank(line[1]) || line[1] == '=');
}

}  // namespace

bool ParseRle(std::string_view text, CellImage* image, std::string* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  size_t n = 0;
  std::string rule;
  for (; n < lines.size(); ++n) {
    const std::string_view line = TrimLeft(lines[n]);
    if (line.empty()) continue;
    if (line[0] != '#') break;
    if (line.size() >= 2 && line[1] == 'r') rule = std::string(TrimRight(TrimLeft(line.substr(2))));
  }
  if (n == lines.size()) return Fail(error, "no RLE header 'x = WIDTH, y = HEIGHT' and no cells");
  if (!IsRleHeader(lines[n])) {
    return Fail(error, AtLine(n + 1) + "expected the RLE header 'x = WIDTH, y = HEIGHT' before the cells");
  }
  int declaredWidth = 0, declaredHeight = 0;
  if (!ParseRleHeader(lines[n], n + 1, &declaredWidth, &declaredHeight, &rule, error)) return false;

  CellCanvas canvas;
  canvas.Extend(declaredWidth, declaredHeight);
  int x = 0, y = 0;
  bool ended = false;
  // A run count may stand on the line before its cell, as readers take it.
  long count = -1;
  size_t countLine = 0, countColumn = 0;
  for (++n; n < lines.size() && !ended; ++n) {
    const std::string_view line = lines[n];
    if (!line.empty() && line[0] == '#') continue;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        if (count < 0) {
          count = 0;
          countLine = n + 1;
          countColumn = i + 1;
        }
        count = count * 10 + (c - '0');
        if (count > 100000) count = 100000;
        continue;
      }
      if (IsBlank(c)) continue;
      const long run = count < 0 ? 1 : count;
      if (count == 0) return Fail(error, AtLineColumn(countLine, countColumn) + "a run count of 0");
      count = -1;
      if (c == '!') {
        ended = true;
        break;
      }
      if (c == '$') {
        y += static_cast<int>(run);
        x = 0;
        if (y >= MaxHeight) {
          return Fail(error, AtLineColumn(n + 1, i + 1) + "the pattern reaches row " + std::to_string(y + 1) +
                                 ", more than the screen's 480 rows");
        }
        continue;
      }
      const bool dead = c == 'b' || c == '.';
      const bool live = c == 'o' || c == 'A';
      if (!dead && !live) {
        if ((c >= 'B' && c <= 'X') || (c >= 'p' && c <= 'y')) {
          return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) +
                                 " is a cell state above 1; only two-state patterns (b and o) can be used");
        }
        return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) + " is not part of RLE (b, o, $, ! and run counts)");
      }
      if (x + run > MaxWidth) {
        return Fail(error, AtLineColumn(n + 1, i + 1) + "the pattern reaches column " + std::to_string(x + run) +
                               ", more than the world's 640 columns");
      }
      if (live)
        for (long k = 0; k < run; ++k) canvas.Set(x + static_cast<int>(k), y);
      x += static_cast<int>(run);
    }
  }
  if (count >= 0 && !ended) {
    return Fail(error, AtLineColumn(countLine, countColumn) + "a run count with no cell after it");
  }
  canvas.Into(image, "RLE");
  image->rule = rule;
  return true;
}

// ---- plaintext ------------------------------------------------------------

bool ParseCells(std::string_view text, CellImage* image, std::string* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  CellCanvas canvas;
  int y = 0;
  int rows = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = TrimRight(lines[n]);
    if (!line.empty() && line[0] == '!') continue;
    if (y >= MaxHeight) {
      return Fail(error, AtLine(n + 1) + "the pattern has more than the screen's 480 rows");
    }
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c != '.' && c != 'O' && c != 'o' && c != '*') {
        return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) + " is not a plaintext cell ('.' dead, 'O' live)");
      }
      if (i >= MaxWidth) {
        return Fail(error, AtLineColumn(n + 1, i + 1) + "the row is wider than the world's 640 columns");
      }
      if (c != '.') canvas.Set(static_cast<int>(i), y);
    }
    if (!line.empty()) {
      canvas.Extend(static_cast<int>(line.size()), y + 1);
      rows = y + 1;
    }
    ++y;
  }
  // Blank lines at the end carry no cells; blank lines within are dead rows.
  canvas.Extend(0, rows);
  canvas.Into(image, "plaintext");
  return true;
}

// ---- BMP ------------------------------------------------------------------

namespace {

uint32_t Le32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

bool IsDark(unsigned red, unsigned green, unsigned blue) { return 299 * red + 587 * green + 114 * blue < 127500; }

// The 8-bit value of the channel under `mask` (0 when the mask is empty).
unsigned Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const uint32_t top = mask >> shift;
  const uint32_t value = (pixel & mask) >> shift;
  return static_cast<unsigned>((value * 255 + top / 2) / top);
}

std::string AtByte(size_t offset) { return "byte " + std::to_string(offset) + ": "; }

}  // namespace

bool ParseBmp(std::string_view bytes, CellImage* image, std::string* error) {
  constexpr size_t FileHeader = 14;
  if (bytes.size() < FileHeader + 4 || bytes[0] != 'B' || bytes[1] != 'M') {
    return Fail(error, "not a BMP file: it does not begin with 'BM' and a header");
  }
  const uint32_t pixelOffset = Le32(bytes, 10);
  const uint32_t infoSize = Le32(bytes, 14);
  if (infoSize < 40) {
    return Fail(error, AtByte(14) + "information header of " + std::to_string(infoSize) +
                           " bytes; only the Windows headers (40 bytes or more) are supported");
  }
  if (bytes.size() < FileHeader + infoSize) {
    return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + ", inside its " +
                           std::to_string(infoSize) + "-byte information header");
  }
  const auto width = static_cast<int32_t>(Le32(bytes, 18));
  const auto rawHeight = static_cast<int32_t>(Le32(bytes, 22));
  const uint16_t planes = Le16(bytes, 26);
  const uint16_t bitCount = Le16(bytes, 28);
  const uint32_t compression = Le32(bytes, 30);
  const uint32_t coloursUsed = Le32(bytes, 46);
  constexpr uint32_t BiRgb = 0, BiBitfields = 3;

  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0) {
    return Fail(error, AtByte(18) + "image size " + std::to_string(width) + " x " + std::to_string(rawHeight) +
                           "; both must be at least 1");
  }
  if (width > MaxWidth || height > MaxHeight) return Fail(error, TooBig(width, static_cast<int>(height)));
  if (planes != 1) return Fail(error, AtByte(26) + std::to_string(planes) + " colour planes; a BMP has 1");
  if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32) {
    return Fail(error, AtByte(28) + std::to_string(bitCount) + " bits per pixel is not a BMP depth");
  }
  if (compression != BiRgb && !(compression == BiBitfields && (bitCount == 16 || bitCount == 32))) {
    return Fail(error, AtByte(30) + "compression " + std::to_string(compression) +
                           " is not supported (uncompressed, or bit fields at 16 and 32 bits, only)");
  }

  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  if (bitCount == 16 && compression == BiRgb) {
    redMask = 0x7C00, greenMask = 0x03E0, blueMask = 0x001F;
  } else if (bitCount >= 24 && compression == BiRgb) {
    redMask = 0xFF0000, greenMask = 0x00FF00, blueMask = 0x0000FF;
  } else if (compression == BiBitfields) {
    // In a 40-byte header the masks follow it; larger headers hold them.
    const size_t at = FileHeader + 40;
    if (bytes.size() < at + 12) return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + ", inside its colour masks");
    redMask = Le32(bytes, at), greenMask = Le32(bytes, at + 4), blueMask = Le32(bytes, at + 8);
  }

  std::vector<uint8_t> paletteLive;
  if (bitCount <= 8) {
    const uint32_t maxColours = 1u << bitCount;
    const uint32_t colours = coloursUsed == 0 ? maxColours : coloursUsed;
    if (colours > maxColours) {
      return Fail(error, AtByte(46) + std::to_string(colours) + " palette colours for " + std::to_string(bitCount) +
                             " bits per pixel");
    }
    const size_t at = FileHeader + infoSize;
    if (bytes.size() < at + 4 * size_t(colours)) {
      return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + ", inside its palette of " +
                             std::to_string(colours) + " colours");
    }
    paletteLive.assign(maxColours, 0);
    for (uint32_t i = 0; i < colours; ++i) {
      const size_t e = at + 4 * size_t(i);  // blue, green, red, reserved
      paletteLive[i] = IsDark(uint8_t(bytes[e + 2]), uint8_t(bytes[e + 1]), uint8_t(bytes[e])) ? 1 : 0;
    }
  }

  const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
  const size_t needed = size_t(pixelOffset) + stride * size_t(height);
  if (pixelOffset < FileHeader + infoSize || pixelOffset > bytes.size()) {
    return Fail(error, AtByte(10) + "pixel data offset " + std::to_string(pixelOffset) + " lies outside the file");
  }
  if (bytes.size() < needed) {
    return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + "; its " + std::to_string(height) +
                           " rows of pixels need it to reach byte " + std::to_string(needed));
  }

  CellCanvas canvas;
  canvas.Extend(width, static_cast<int>(height));
  for (int64_t stored = 0; stored < height; ++stored) {
    const int y = static_cast<int>(topDown ? stored : height - 1 - stored);
    const size_t row = pixelOffset + stride * size_t(stored);
    for (int x = 0; x < width; ++x) {
      bool live;
      if (bitCount <= 8) {
        const size_t bit = size_t(x) * bitCount;
        const unsigned byte = uint8_t(bytes[row + bit / 8]);
        const unsigned index = (byte >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        live = paletteLive[index] != 0;
      } else {
        const size_t at = row + size_t(x) * (bitCount / 8);
        uint32_t pixel = 0;
        for (int b = bitCount / 8 - 1; b >= 0; --b) pixel = (pixel << 8) | uint8_t(bytes[at + size_t(b)]);
        live = IsDark(Channel(pixel, redMask), Channel(pixel, greenMask), Channel(pixel, blueMask));
      }
      if (live) canvas.Set(x, y);
    }
  }
  canvas.Into(image, "BMP");
  return true;
}

// ---- PBM ------------------------------------------------------------------

namespace {

// Whitespace and '#' comments of a PBM header.
void SkipPbmSpace(std::string_view b, size_t& i) {
  while (i < b.size()) {
    if (std::isspace(static_cast<unsigned char>(b[i]))) {
      ++i;
    } else if (b[i] == '#') {
      while (i < b.size() && b[i] != '\n' && b[i] != '\r') ++i;
    } else {
      break;
    }
  }
}

bool ReadPbmNumber(std::string_view b, size_t& i, const char* what, int* value, std::string* error) {
  SkipPbmSpace(b, i);
  if (i == b.size()) return Fail(error, "the file ends at byte " + std::to_string(i) + " before the " + what);
  if (!std::isdigit(static_cast<unsigned char>(b[i]))) {
    return Fail(error, AtByte(i) + Describe(b[i]) + " where the " + what + " should be");
  }
  long v = 0;
  while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) {
    v = v * 10 + (b[i] - '0');
    if (v > 1000000) v = 1000000;
    ++i;
  }
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

bool ParsePbm(std::string_view bytes, CellImage* image, std::string* error) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '1' && bytes[1] != '4')) {
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '2' && bytes[1] <= '7') {
      return Fail(error, std::string("a P") + bytes[1] + " Netpbm file; only bitmaps (P1 and P4) can be used");
    }
    return Fail(error, "not a PBM file: it does not begin with P1 or P4");
  }
  const bool raw = bytes[1] == '4';
  size_t i = 2;
  int width = 0, height = 0;
  if (!ReadPbmNumber(bytes, i, "width", &width, error) || !ReadPbmNumber(bytes, i, "height", &height, error)) {
    return false;
  }
  if (width <= 0 || height <= 0) return Fail(error, "image size " + std::to_string(width) + " x " + std::to_string(height) + "; both must be at least 1");
  if (width > MaxWidth || height > MaxHeight) return Fail(error, TooBig(width, height));

  CellCanvas canvas;
  canvas.Extend(width, height);
  if (raw) {
    if (i == bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[i]))) {
      return Fail(error, AtByte(i) + "expected one whitespace character after the height");
    }
    ++i;
    const size_t stride = (size_t(width) + 7) / 8;
    const size_t needed = i + stride * size_t(height);
    if (bytes.size() < needed) {
      return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + "; its " + std::to_string(height) +
                             " rows need it to reach byte " + std::to_string(needed));
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((uint8_t(bytes[i + size_t(y) * stride + size_t(x) / 8]) >> (7 - x % 8)) & 1) canvas.Set(x, y);
  } else {
    for (int k = 0; k < width * height; ++k) {
      SkipPbmSpace(bytes, i);
      if (i == bytes.size()) {
        return Fail(error, "the file ends at byte " + std::to_string(i) + " after " + std::to_string(k) + " of " +
                               std::to_string(width * height) + " pixels");
      }
      if (bytes[i] != '0' && bytes[i] != '1') {
        return Fail(error, AtByte(i) + Describe(bytes[i]) + " is not a pixel (0 or 1)");
      }
      if (bytes[i] == '1') canvas.Set(k % width, k / width);
      ++i;
    }
  }
  canvas.Into(image, "PBM");
  return true;
}

// ---- files ----------------------------------------------------------------

namespace {

bool EndsWith(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

bool ImportPatternFile(const std::string& path, CellImage* image, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return Fail(error, "cannot read " + path + ": " + std::strerror(errno));
  const std::string bytes = buffer.str();

  bool ok;
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    ok = ParseBmp(bytes, image, error);
  } else if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') {
    ok = ParsePbm(bytes, image, error);
  } else if (EndsWith(path, ".rle")) {
    ok = ParseRle(bytes, image, error);
  } else if (EndsWith(path, ".cells")) {
    ok = ParseCells(bytes, image, error);
  } else {
    // By the content: the first line that is not blank.
    char first = 0;
    bool header = false;
    for (const std::string_view line : SplitLines(bytes)) {
      const std::string_view t = TrimLeft(line);
      if (t.empty()) continue;
      first = t[0];
      header = IsRleHeader(t);
      break;
    }
    if (bytes.rfind("#Life", 0) == 0) {
      ok = Fail(error, "Life 1.05 and 1.06 files are not supported; save the pattern as RLE or plaintext");
    } else if (first == '#' || header) {
      ok = ParseRle(bytes, image, error);
    } else if (first == '!' || first == '.' || first == 'O' || first == '*') {
      ok = ParseCells(bytes, image, error);
    } else {
      ok = Fail(error, "not a pattern format this tool reads (RLE, plaintext .cells, BMP, PBM)");
    }
  }
  if (!ok && error) *error = path + ": " + *error;
  return ok;
}

// ---- random soups ---------------------------------------------------------

bool IsRandomSoup(std::string_view input) { return input.rfind("random:", 0) == 0; }

bool ParseRandomSoup(std::string_view input, RandomSoup* soup, std::string* error) {
  const std::string rest(input.substr(7));
  const size_t colon = rest.find(':');
  const std::string density = rest.substr(0, colon);
  const auto bad = [&](const std::string& what) {
    return Fail(error, std::string("'").append(input) + "': " + what + "; write random:DENSITY[:SEED], e.g. random:0.35:7");
  };
  if (density.empty()) return bad("no density");
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(density.c_str(), &end);
  if (*end != '\0' || errno != 0 || !std::isfinite(value) || !std::isdigit(static_cast<unsigned char>(density[0]))) {
    return bad("the density '" + density + "' is not a number");
  }
  if (value < 0 || value > 1) return bad("the density must lie between 0 and 1");
  soup->density = value;
  soup->hasSeed = false;
  if (colon != std::string::npos) {
    const std::string seed = rest.substr(colon + 1);
    if (seed.empty() || seed.find_first_not_of("0123456789") != std::string::npos) {
      return bad("the seed '" + seed + "' is not a whole number");
    }
    errno = 0;
    soup->seed = std::strtoull(seed.c_str(), nullptr, 10);
    if (errno != 0) return bad("the seed '" + seed + "' is too large");
    soup->hasSeed = true;
  }
  return true;
}

Plane RandomPlane(double density, uint64_t seed, bool allowHalo) {
  Plane plane = EmptyPlane();
  uint64_t state = seed;
  // SplitMix64: small, fast and the same everywhere.
  const auto next = [&state]() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  const int first = allowHalo ? 0 : FirstWorldRow;
  const int last = allowHalo ? ScreenRows - 1 : LastWorldRow;
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < WorldWidth; ++x) {
      const double u = double(next() >> 11) * 0x1.0p-53;
      if (u < density) plane[size_t(y) * 80 + size_t(x) / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  return plane;
}

// ---- placement ------------------------------------------------------------

Plane EmptyPlane() { return Plane(size_t(ScreenRows) * 80, 0); }

bool PlaceImage(const CellImage& image, const Placement& placement, Plane* plane, std::string* error) {
  const int firstRow = placement.allowHalo ? 0 : FirstWorldRow;
  const int lastRow = placement.allowHalo ? ScreenRows - 1 : LastWorldRow;
  const int rows = lastRow - firstRow + 1;
  const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
  const std::string area = placement.allowHalo ? "the 640 x 480 screen" : "the 640 x 478 world (rows 1 to 478)";
  int left, top;
  if (placement.centred) {
    if (image.width > WorldWidth || image.height > rows) {
      return Fail(error, "the pattern is " + size + " cells and does not fit " + area +
                             (placement.allowHalo ? "" : "; --allow-halo adds rows 0 and 479"));
    }
    left = (WorldWidth - image.width) / 2;
    top = firstRow + (rows - image.height) / 2;
  } else {
    left = placement.x;
    top = placement.y;
    if (left < 0 || left >= WorldWidth) {
      return Fail(error, "--at column " + std::to_string(left) + " lies outside columns 0 to 639");
    }
    if (top < firstRow || top > lastRow) {
      return Fail(error, "--at row " + std::to_string(top) + " lies outside rows " + std::to_string(firstRow) +
                             " to " + std::to_string(lastRow) +
                             (placement.allowHalo ? "" : " (--allow-halo opens rows 0 and 479)"));
    }
    if (left + image.width > WorldWidth || top + image.height > lastRow + 1) {
      return Fail(error, "the pattern is " + size + " cells; with its top-left cell at " + std::to_string(left) +
                             "," + std::to_string(top) + " it would reach column " +
                             std::to_string(left + image.width - 1) + " and row " +
                             std::to_string(top + image.height - 1) + ", outside " + area);
    }
  }
  *plane = EmptyPlane();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.At(x, y)) continue;
      const int column = left + x;
      (*plane)[size_t(top + y) * 80 + size_t(column) / 8] |= static_cast<uint8_t>(0x80u >> (column % 8));
    }
  }
  return true;
}

std::string PatternFileBytes(const Plane& plane) {
  std::string bytes(PatternSkipBytes, '\0');
  bytes.append(reinterpret_cast<const char*>(plane.data()), plane.size());
  return bytes;
}

}  // namespace tablife::kit
