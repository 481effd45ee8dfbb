// Start patterns from the formats Life software uses: ImportPatternFile
// reads a file, tells its format by the format table (formats.h) and hands it
// to the format's reader. placement.h puts the picture on the world and
// writes the pattern file, random_soup.h makes soups instead.
#pragma once

#include <string>

#include "patterns/cell_image.h"
#include "patterns/formats.h"

namespace tablife {

// Reads `path` ("-" is standard input, read once) and picks the reader by the
// format table: the magic bytes of every format first, then the ending of the
// name, then the first line that is not blank. A gzip-compressed file (magic
// 1F 8B) is decompressed first and its content told apart the same way, its
// name without ".gz". A file larger than its format's limit is refused, read
// no further than one byte past it; a compressed one is refused as soon as it
// decompresses to more than the limit of the format inside. A failure names
// `path` ("standard input" for "-") as ShownValue shows it.
bool ImportPatternFile(const std::string& path, CellImage* image, std::string* error);

}  // namespace tablife
