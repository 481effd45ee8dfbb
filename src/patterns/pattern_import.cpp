#include "patterns/pattern_import.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "patterns/bmp.h"
#include "patterns/cells.h"
#include "patterns/gzip.h"
#include "patterns/life105.h"
#include "patterns/life106.h"
#include "patterns/macrocell.h"
#include "patterns/pbm.h"
#include "patterns/png.h"
#include "patterns/reader_support.h"
#include "patterns/rle.h"
#include "io/shown_value.h"

namespace tablife {

using namespace detail;

namespace {

// A format ImportPatternFile knows, and how it is told apart from the others:
// by the file's first bytes, by the ending of its name, or by its first line
// that is not blank. Leave out (nullptr) what does not tell.
struct PatternFormat {
  const char* name;                                // for the list of what can be read
  bool (*hasMagic)(std::string_view bytes);
  const char* extension;                           // lower case, with its dot
  bool (*startsLike)(std::string_view firstLine);  // the line without leading blanks
  PatternReader read;
  size_t (*maxBytes)(std::string_view head);       // the limit, from the first HeadBytes
};

// Enough of a file to see its magic bytes, and so its limit: as many as
// Gunzip hands LimitFor of what a gzip file decompresses to.
constexpr size_t HeadBytes = GunzipHeadBytes;

size_t TextLimit(std::string_view) { return MaxTextPatternBytes; }
size_t BmpLimit(std::string_view) { return MaxBmpBytes; }
size_t PbmLimit(std::string_view head) { return head.rfind("P4", 0) == 0 ? MaxP4Bytes : MaxTextPatternBytes; }
size_t PngLimit(std::string_view) { return MaxPngBytes; }

// A new format is a reader in formats/ and a line here. The magic bytes of
// all formats are tried before any name, and every name before any content,
// in this order: Life 1.05 and 1.06 before RLE, whose '#' lines they begin
// like.
constexpr PatternFormat Formats[] = {
    {"Life 1.05", nullptr, nullptr, StartsLikeLife105, ParseLife105, TextLimit},
    {"Life 1.06", nullptr, nullptr, StartsLikeLife106, ParseLife106, TextLimit},
    {"RLE", nullptr, ".rle", StartsLikeRle, ParseRle, TextLimit},
    {"plaintext .cells", nullptr, ".cells", StartsLikeCells, ParseCells, TextLimit},
    {"BMP", HasBmpMagic, nullptr, nullptr, ParseBmp, BmpLimit},
    {"PBM", HasPbmMagic, nullptr, nullptr, ParsePbm, PbmLimit},
    {"PNG", HasPngMagic, nullptr, nullptr, ParsePng, PngLimit},
    {"macrocell", HasMacrocellMagic, ".mc", nullptr, ParseMacrocell, TextLimit},
};

constexpr std::string_view StandardInput = "-";
constexpr std::string_view GzipEnding = ".gz";

bool EndsWith(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

std::string_view FirstLineNotBlank(std::string_view bytes) {
  for (const std::string_view line : SplitLines(bytes)) {
    const std::string_view text = TrimLeft(line);
    if (!text.empty()) return text;
  }
  return {};
}

// The format that the magic bytes at `head` tell, else the ending of the name
// `path`; nullptr when neither does.
const PatternFormat* ByMagicOrName(const std::string& path, std::string_view head) {
  for (const PatternFormat& format : Formats)
    if (format.hasMagic && format.hasMagic(head)) return &format;
  for (const PatternFormat& format : Formats)
    if (format.extension && EndsWith(path, format.extension)) return &format;
  return nullptr;
}

// The reader for the file `path` holding `bytes`, or nullptr with `error` set.
PatternReader PickReader(const std::string& path, std::string_view bytes, std::string* error) {
  if (const PatternFormat* format = ByMagicOrName(path, bytes)) return format->read;
  const std::string_view firstLine = FirstLineNotBlank(bytes);
  // Another version of Life's format: its '#' lines would pass for RLE
  // comments.
  if (firstLine.rfind("#Life", 0) == 0 && !StartsLikeLife105(firstLine) && !StartsLikeLife106(firstLine)) {
    std::string what = "'";
    what += ShownValue(TrimRight(firstLine));
    what += "' is no Life format this tool reads (Life 1.05 and Life 1.06)";
    Fail(error, what);
    return nullptr;
  }
  for (const PatternFormat& format : Formats)
    if (format.startsLike && format.startsLike(firstLine)) return format.read;
  std::string known;
  for (const PatternFormat& format : Formats) known += (known.empty() ? "" : ", ") + std::string(format.name);
  Fail(error, "not a pattern format this tool reads (" + known + ")");
  return nullptr;
}

// The most bytes a file that begins with `head` can have: that of the format
// its magic bytes or its name tell, else the largest of those its content
// may turn out to be. `kinds` names them for a message.
size_t LimitFor(const std::string& path, std::string_view head, std::string* kinds) {
  if (const PatternFormat* format = ByMagicOrName(path, head)) {
    *kinds = format->name;
    return format->maxBytes(head);
  }
  size_t limit = 0;
  kinds->clear();
  for (const PatternFormat& format : Formats) {
    if (!format.startsLike) continue;
    *kinds += (kinds->empty() ? "" : " or ") + std::string(format.name);
    limit = std::max(limit, format.maxBytes(head));
  }
  return limit;
}

std::string MostText(const std::string& kinds, size_t limit) {
  return "; no " + kinds + " file of the " + std::to_string(MaxImageWidth) + " x " + std::to_string(MaxImageHeight) +
         " screen is larger than " + std::to_string(limit) + " bytes";
}

// Reads the whole of `file` into `bytes`, or fails once it proves larger than
// `limit`: by its size when it is a regular file, else after one byte too
// many. `name` is how messages call it, `kinds` what it may be.
bool ReadWithin(InputFile& file, const std::string& name, size_t limit, const std::string& kinds, std::string* bytes,
                std::string* error) {
  if (file.RegularSize() > static_cast<long long>(limit)) {
    return Fail(error, name + " is " + std::to_string(file.RegularSize()) + " bytes" + MostText(kinds, limit));
  }
  if (!file.ReadUpTo(limit + 1, bytes, error)) return false;
  if (bytes->size() > limit) return Fail(error, name + " goes on past " + std::to_string(limit) + " bytes" + MostText(kinds, limit));
  return true;
}

// Reads `path` into `bytes`, decompressed when it is gzip; `inner` is then
// the name its format is told by, without ".gz".
bool ReadPatternBytes(const std::string& path, const std::string& name, std::string* inner, std::string* bytes,
                      std::string* error) {
  InputFile file;
  if (path == StandardInput) {
    file.OpenStandardInput();
  } else if (!file.Open(path, error)) {
    return false;
  }
  if (!file.ReadUpTo(HeadBytes, bytes, error)) return false;
  *inner = path == StandardInput ? std::string() : path;
  if (!HasGzipMagic(*bytes)) {
    std::string kinds;
    const size_t limit = LimitFor(*inner, *bytes, &kinds);
    return ReadWithin(file, name, limit, kinds, bytes, error);
  }
  std::string compressed = std::move(*bytes);
  if (!ReadWithin(file, name, MaxGzipBytes, "gzip-compressed", &compressed, error)) return false;
  if (EndsWith(*inner, GzipEnding)) inner->resize(inner->size() - GzipEnding.size());
  std::string kinds;
  size_t limit = 0;
  bool tooLarge = false;
  const auto limitFor = [&](std::string_view head) {
    if (HasGzipMagic(head)) return size_t(0);  // compressed twice: refused below
    return limit = LimitFor(*inner, head, &kinds);
  };
  if (!Gunzip(compressed, limitFor, bytes, &tooLarge, error)) {
    if (tooLarge && HasGzipMagic(*bytes)) return Fail(error, name + " is compressed twice; decompress it once first");
    if (tooLarge) return Fail(error, name + " decompresses to more than " + std::to_string(limit) + " bytes" + MostText(kinds, limit));
    return Fail(error, name + ": " + *error);
  }
  return true;
}

}  // namespace

bool ImportPatternFile(const std::string& path, CellImage* image, std::string* error) {
  const std::string name = path == StandardInput ? "standard input" : path;
  std::string bytes, inner;
  if (!ReadPatternBytes(path, name, &inner, &bytes, error)) return false;
  const PatternReader read = PickReader(inner, bytes, error);
  CellImage fresh;
  const bool ok = read != nullptr && read(bytes, &fresh, error);
  if (!ok) {
    if (error) *error = name + ": " + *error;
    return false;
  }
  *image = std::move(fresh);
  return true;
}

}  // namespace tablife
