// The world as the viewer's window colours it, as an 8-bit RGB PNG: what
// Shift+S saves. S saves the plain 1-bit picture every writer shares.
#pragma once

#include <cstdint>
#include <string>

#include "picture/cell_history.h"

namespace tablife {

// The world rows of `plane` (PlaneBytes, rows 0 to 479), one pixel a cell,
// in the colours of picture/colours.h: by age when `ages` is given (its
// Now() is then `plane`). False, with why, when libpng fails.
bool EncodeColourPng(const uint8_t* plane, const picture::CellHistory* ages, std::string* out, std::string* error);

}  // namespace tablife
