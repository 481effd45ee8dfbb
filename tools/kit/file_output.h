// Output files that appear whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace tablife::kit {

// Writes `data` to a temporary file beside `path` and renames it over `path`,
// so that a reader, or a failure half-way, never sees a partial file. A file
// that was there before is left untouched on failure.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error);

// Writes all of `data` to standard output.
bool WriteStdout(std::string_view data, std::string* error);

}  // namespace tablife::kit
