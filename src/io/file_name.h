// What a file's name says of its format.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace tablife {

// Whether `path` ends in `extension` (given in lower case, ".png"), in any
// case, after at least one character of its own.
inline bool HasExtension(const std::string& path, std::string_view extension) {
  if (path.size() <= extension.size()) return false;
  for (size_t i = 0; i < extension.size(); ++i) {
    const char c = path[path.size() - extension.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != extension[i]) return false;
  }
  return true;
}

}  // namespace tablife
