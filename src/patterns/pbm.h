// Netpbm bitmaps: P1 (digits) and P4 (packed bits).
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// 1 (black) is live, as ink on paper. Fails with the byte offset of the
// fault, and names the other Netpbm kinds (P2, P3, P5 to P7) it refuses.
bool ParsePbm(std::string_view bytes, CellImage* image, std::string* error);

// The file begins with a Netpbm magic number, P1 to P7: the others go to
// ParsePbm too, for a message that names them.
bool HasPbmMagic(std::string_view bytes);

}  // namespace tablife
