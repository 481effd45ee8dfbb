#include "patterns/pattern_import.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "patterns/gzip.h"
#include "patterns/reader_support.h"
#include "io/input_file.h"
#include "io/shown_value.h"

namespace tablife {

using namespace detail;

namespace {

// Enough of a file to see its magic bytes, and so its limit: as many as
// Gunzip hands LimitFor of what a gzip file decompresses to.
constexpr size_t HeadBytes = GunzipHeadBytes;

constexpr std::string_view StandardInput = "-";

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
// `path` when no other format has that ending; nullptr when neither tells.
const PatternFormat* ByMagicOrName(const std::string& path, std::string_view head) {
  for (const PatternFormat& format : PatternFormats())
    if (format.hasMagic && format.hasMagic(head)) return &format;
  const PatternFormat* named = nullptr;
  for (const PatternFormat& format : PatternFormats()) {
    for (const std::string_view ending : format.endings) {
      if (!EndsWith(path, ending)) continue;
      if (named) return nullptr;  // shared: the content tells
      named = &format;
    }
  }
  return named;
}

// The reader for the file `path` holding `bytes`, or nullptr with `error` set.
PatternReader PickReader(const std::string& path, std::string_view bytes, std::string* error) {
  if (const PatternFormat* format = ByMagicOrName(path, bytes)) return format->read;
  const std::string_view firstLine = FirstLineNotBlank(bytes);
  for (const PatternFormat& format : PatternFormats())
    if (format.startsLike && format.startsLike(firstLine)) return format.read;
  // Another version of Life's format, which no RLE reader should take for
  // comments.
  if (firstLine.rfind("#Life", 0) == 0) {
    std::string versions;
    for (const PatternFormat& format : PatternFormats())
      if (format.name.rfind("Life ", 0) == 0) versions += (versions.empty() ? "" : " and ") + std::string(format.name);
    // Built a piece at a time: GCC 12 takes "'" + a string for an overlapping copy.
    std::string what = "'";
    what += ShownValue(TrimRight(firstLine));
    what += "' is no Life format this tool reads (" + versions + ")";
    Fail(error, what);
    return nullptr;
  }
  std::string known;
  std::string_view last;
  for (const PatternFormat& format : PatternFormats()) {
    if (format.name == last) continue;  // one format in two rows
    known += (known.empty() ? "" : ", ") + std::string(format.name);
    last = format.name;
  }
  Fail(error, "not a pattern format this tool reads (" + known + ")");
  return nullptr;
}

// The most bytes a file that begins with `head` can have: that of the format
// its magic bytes or its name tell, else the largest of those its content
// may turn out to be. `kinds` names them for a message.
size_t LimitFor(const std::string& path, std::string_view head, std::string* kinds) {
  if (const PatternFormat* format = ByMagicOrName(path, head)) {
    *kinds = format->name;
    return format->maxBytes;
  }
  size_t limit = 0;
  kinds->clear();
  for (const PatternFormat& format : PatternFormats()) {
    if (!format.startsLike) continue;
    *kinds += (kinds->empty() ? "" : " or ") + std::string(format.name);
    limit = std::max(limit, format.maxBytes);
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
  const std::string name = path == StandardInput ? "standard input" : ShownValue(path);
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
