/*
 * Gives the pattern readers their shared pieces: messages that name a place in the file, numbers,
 * lines, and the copy from canvas to picture. A reader typically splits its text with SplitLines,
 * reports a fault by returning Fail with a place in front, sets cells on a CellCanvas and ends
 * with Into. The functions keep no state between calls.
 */
#include "patterns/reader_support.h"

#include <cctype>
#include <cstdio>

#include "io/shown_value.h"

namespace tablife::detail {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string AtLine(size_t line) { return "line " + std::to_string(line) + ": "; }

std::string AtLineColumn(size_t line, size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

std::string AtByte(size_t offset) { return "byte " + std::to_string(offset) + ": "; }

std::string Describe(char c) {
  if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned char>(c));
  return text;
}

std::string TooBig(std::string_view width, std::string_view height) {
  return "the pattern is " + ShownValue(width) + " x " + ShownValue(height) + " cells, bigger than the " +
         std::to_string(MaxImageWidth) + " x " + std::to_string(MaxImageHeight) + " screen";
}

bool ReadSigned(std::string_view text, size_t* at, GivenNumber* number, bool* negative) {
  // Works on a copy, so *at stays put when no digit is found; *number and *negative are
  // overwritten all the same.
  size_t i = *at;
  *negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) *negative = text[i++] == '-';
  *number = GivenNumber();
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) number->Add(text[i++]);
  if (number->digits.empty()) return false;
  // The sign goes into the digits for messages only. For "-12" the value is 12 and *negative is
  // true, and the caller applies the sign.
  if (*negative) number->digits.insert(0, 1, '-');
  *at = i;
  return true;
}

std::string CellBounds::TooBig() const {
  // Coordinates stay within +-Huge, so the spans cannot overflow.
  return "the live cells span " + std::to_string(maxX_ - minX_ + 1) + " x " + std::to_string(maxY_ - minY_ + 1) +
         " cells, more than the " + std::to_string(MaxImageWidth) + " x " + std::to_string(MaxImageHeight) +
         " screen";
}

// The lines are views into `text`, which must outlive them. Empty lines in between are kept, so
// index + 1 is the line number.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A final line end adds no empty line: "a\nb\n" gives two lines, as "a\nb" does.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

void CellCanvas::Into(CellImage* image, const char* format) const {
  image->width = width_;
  image->height = height_;
  image->format = format;
  image->cells.assign(static_cast<size_t>(width_) * height_, 0);
  // The canvas grows by whole rows, so this divides evenly. With 10 rows declared and the lowest
  // cell in row 2, only 3 rows are held; the other 7 stay dead from the assign above.
  const int heldRows = static_cast<int>(cells_.size() / MaxImageWidth);
  for (int y = 0; y < height_ && y < heldRows; ++y)
    for (int x = 0; x < width_; ++x)
      image->cells[static_cast<size_t>(y) * width_ + x] = cells_[static_cast<size_t>(y) * MaxImageWidth + x];
}

}  // namespace tablife::detail
