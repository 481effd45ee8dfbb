#include "pattern_import.h"

#include <algorithm>
#include <cctype>

#include "formats/bmp.h"
#include "formats/cells.h"
#include "formats/pbm.h"
#include "formats/reader_support.h"
#include "formats/rle.h"

namespace tablife::kit {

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

// Enough of a file to see its magic bytes, and so its limit.
constexpr size_t HeadBytes = 16;

size_t TextLimit(std::string_view) { return MaxTextPatternBytes; }
size_t BmpLimit(std::string_view) { return MaxBmpBytes; }
size_t PbmLimit(std::string_view head) { return head.rfind("P4", 0) == 0 ? MaxP4Bytes : MaxTextPatternBytes; }

// A new format is a reader in formats/ and a line here. The magic bytes of
// all formats are tried before any name, and every name before any content.
constexpr PatternFormat Formats[] = {
    {"RLE", nullptr, ".rle", StartsLikeRle, ParseRle, TextLimit},
    {"plaintext .cells", nullptr, ".cells", StartsLikeCells, ParseCells, TextLimit},
    {"BMP", HasBmpMagic, nullptr, nullptr, ParseBmp, BmpLimit},
    {"PBM", HasPbmMagic, nullptr, nullptr, ParsePbm, PbmLimit},
};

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

// The reader for the file `path` holding `bytes`, or nullptr with `error` set.
PatternReader PickReader(const std::string& path, std::string_view bytes, std::string* error) {
  for (const PatternFormat& format : Formats)
    if (format.hasMagic && format.hasMagic(bytes)) return format.read;
  for (const PatternFormat& format : Formats)
    if (format.extension && EndsWith(path, format.extension)) return format.read;
  // Its '#' lines would pass for RLE comments.
  if (bytes.rfind("#Life", 0) == 0) {
    Fail(error, "Life 1.05 and 1.06 files are not supported; save the pattern as RLE or plaintext");
    return nullptr;
  }
  const std::string_view firstLine = FirstLineNotBlank(bytes);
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
  const auto of = [&](const PatternFormat& format) {
    *kinds = format.name;
    return format.maxBytes(head);
  };
  for (const PatternFormat& format : Formats)
    if (format.hasMagic && format.hasMagic(head)) return of(format);
  for (const PatternFormat& format : Formats)
    if (format.extension && EndsWith(path, format.extension)) return of(format);
  size_t limit = 0;
  kinds->clear();
  for (const PatternFormat& format : Formats) {
    if (!format.startsLike) continue;
    *kinds += (kinds->empty() ? "" : " or ") + std::string(format.name);
    limit = std::max(limit, format.maxBytes(head));
  }
  return limit;
}

// Reads the whole of `path` into `bytes`, or fails once it proves larger than
// its format allows: by its size when it is a regular file, else after one
// byte too many.
bool ReadPatternBytes(const std::string& path, std::string* bytes, std::string* error) {
  InputFile file;
  if (!file.Open(path, error) || !file.ReadUpTo(HeadBytes, bytes, error)) return false;
  std::string kinds;
  const size_t limit = LimitFor(path, *bytes, &kinds);
  const std::string most = "; no " + kinds + " file of the " + std::to_string(MaxImageWidth) + " x " +
                           std::to_string(MaxImageHeight) + " screen is larger than " + std::to_string(limit) +
                           " bytes";
  if (file.RegularSize() > static_cast<long long>(limit)) {
    return Fail(error, path + " is " + std::to_string(file.RegularSize()) + " bytes" + most);
  }
  if (!file.ReadUpTo(limit + 1, bytes, error)) return false;
  if (bytes->size() > limit) return Fail(error, path + " goes on past " + std::to_string(limit) + " bytes" + most);
  return true;
}

}  // namespace

bool ImportPatternFile(const std::string& path, CellImage* image, std::string* error) {
  std::string bytes;
  if (!ReadPatternBytes(path, &bytes, error)) return false;
  const PatternReader read = PickReader(path, bytes, error);
  const bool ok = read != nullptr && read(bytes, image, error);
  if (!ok && error) *error = path + ": " + *error;
  return ok;
}

}  // namespace tablife::kit
